var i, s: Integer; t: String; a: array of Integer;
begin
  SetLength(a, 4);
  for i := 0 to 3 do a[i] := i * i;
  i := 0;
  while i < 10 do begin Inc(i); if i mod 2 = 0 then continue; if i > 7 then break; end;
  repeat Dec(i) until i < 3;
  case i of 1, 2: s := 1; 3..5: s := 2; else s := 3; end;
  with Exception.Create('w') do t := Message;
  result := [s, t, a[3], 3 in [1..4], 'a' + #65#$42];
end.
