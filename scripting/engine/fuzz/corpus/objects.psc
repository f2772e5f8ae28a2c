uses System;
var o: TObject; x;
begin
  o := Exception.Create('m');
  x := o is Exception;
  x := (o as Exception).Message;
  o.Free;
  exit(x);
end.
