var a, row: array of Integer; m: array of array of Integer; x, k: Integer; c: Char; cs: set of Char;
    bs: set of 0..31; es: set of (red, green, blue); r: String;
function Kinds(const v: array of const): String;
begin
  result := '';
  for k := Low(v) to High(v) do
    case v[k].VType of
      vtInteger: result := result + IntToStr(v[k].VInteger);
      vtExtended: result := result + FloatToStr(v[k].VExtended^);
      vtChar: result := result + v[k].VChar;
      vtAnsiString: result := result + v[k].VAnsiString;
    else result := result + IntToStr(v[k].VType);
    end;
end;
a := [3, 1, 2];
for x in a do begin if x = 3 then a[2] := 9; r := r + IntToStr(x); end;
for c in 'abc' do r := r + c;
cs := ['z', 'a'];
for c in cs do r := r + c;
bs := [5, 1, 31];
for x in bs do if x > 4 then break else continue;
es := [blue];
Include(es, red);
for x in es do r := r + IntToStr(x);
m := [[1, 2], [3]];
for row in m do r := r + IntToStr(Length(row));
for x in [7, 2, 9] do r := r + IntToStr(x);
try Include(bs, 40); except r := r + '!'; end;
result := [r, Kinds([1, 'a', 'ab', 2.5, nil, True]), Format('%d %s', [1, 'x'])];
