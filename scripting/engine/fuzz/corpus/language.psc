procedure B(n: Integer); forward;
procedure A(n: Integer);
begin
  if n > 0 then B(n - 1);
end;
procedure B(n: Integer);
begin
  A(n);
end;
var c; b; s: String; d: array of array of Integer;
for c := 'a' to 'c' do s := s + c;
for b := False to True do s := s + BoolToStr(b);
SetLength(d, 2, 3);
A(4);
result := [Integer('A'), Char(66), Succ(1), Pred('b'), High(Integer), MaxInt, s, Length(d[1])];
