' Basic: a host's events handled by Basic routines
Sub Changed(Sender)
  Sender.Tag = Sender.Tag + 1
  If Sender.Tag < 3 Then Host.Change
End Sub

Function Check(Sender, Value, ByRef Handled)
  Handled = Value > 10
  Check = Value Mod 2 = 0
End Function

Host.OnChange = AddressOf Changed
Host.OnValidate = AddressOf Check
Host.Change
Result = Host.Validate(12)
Host.OnChange = Nothing
