function Main(var AContent: Variant; AArg): String;
var
  y, m: Word;
begin
  AContent := AContent + 1;
  Swap(y, m);
  result := Echo(AArg) + 'x';
end;
