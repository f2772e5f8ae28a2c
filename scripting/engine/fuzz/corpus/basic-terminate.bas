' objects that end with Class_Terminate when the run lets them go
Dim Log, Keep
Class Res
  Public Name, Other
  Sub Class_Initialize
    Log = Log & "+"
  End Sub
  Sub Class_Terminate
    Log = Log & "-" & Name
    If Name = "bad" Then Err.Raise 1001, "Res", "ending failed"
  End Sub
End Class
Function Make(n)
  Set Make = New Res
  Make.Name = n
End Function
Set Keep = Make("kept")
Set Keep.Other = Make("chained")
Make "gone"
Dim t
Set t = Make("bad")
Set t = Nothing
Result = Log
