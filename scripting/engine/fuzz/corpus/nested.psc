type TPt = record X, Y: Integer; end;
  TBox = record A, B: TPt; Name: String; end;
var b: TBox; pts: array of TPt; log: String;
function Walk(n: Integer; var acc: Integer): String;
var here: Integer;
  procedure Step(k: Integer);
    function Mark: String; begin result := IntToStr(k + here); end;
  begin log := log + Mark; acc := acc + k; if k > 0 then Step(k - 1); end;
begin here := n * 10; Step(n); result := log; end;
var total: Integer;
begin
  with b, A do begin X := 1; Name := Walk(2, total); end;
  SetLength(pts, 2);
  with pts[1], b.B do begin X := 3; Y := X + total; end;
  result := [b.A.X, b.Name, pts[1].X, pts[1].Y, b.B.X, total];
end.
