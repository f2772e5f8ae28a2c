var s: array[1..5] of Integer; m: array[-1..1, 'a'..'c'] of Integer; i: Integer;
    a, b: array of Integer; d, e: array of array of Integer; r: array of array[2..3] of String;
    v: Variant; dt;
procedure P(x: array of Integer);
begin
  x[0] := 99;
end;
procedure Q(var x: array of Integer);
begin
  x[Low(x)] := High(x);
end;
for i := Low(s) to High(s) do s[i] := i * i;
m[-1, 'b'] := 4;
m[1]['c'] := m[-1]['b'] + Length(m);
a := [1, 2, 3];
b := a;
b[0] := 5;
SetLength(b, 4);
P(a);
Q(b);
d := nil;
SetLength(d, 2, 2);
e := d;
e[1][1] := Length(Copy(a, 1, 2));
a := d[1];
v := a;
SetLength(r, 2);
r[1][3] := 'x';
if TryStrToDate('2021-03-04', dt) then v := dt;
try
  s[i] := 1;
except
  on E: ERangeError do v := E.Message;
end;
result := [s[5], m[1]['c'], a[0], b[3], d[1][1], v, r[1][3], Low(m[0])];
