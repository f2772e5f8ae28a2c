procedure Changed(Sender);
begin
  Sender.Tag := Sender.Tag + 1;
  if Sender.Tag < 3 then Host.Change;
end;

function Check(Sender, Value: Integer; var Handled: Boolean): Boolean;
begin
  Handled := Value > 10;
  result := Value mod 2 = 0;
end;

begin
  Host.OnChange := @Changed;
  Host.OnValidate := @Check;
  Host.Change;
  result := Host.Validate(12);
  Host.OnChange := nil;
end.
