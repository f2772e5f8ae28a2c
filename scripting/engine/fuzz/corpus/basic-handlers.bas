' Basic: On Error GoTo a label, Resume, Resume Next and Resume label, Private members
Class Vault
  Private secret
  Public Label
  Private Sub Class_Initialize
    secret = 7
  End Sub
  Private Function Twice(n)
    Twice = n * 2
  End Function
  Public Function Open(n)
    Open = Twice(secret) \ n & Me.Twice(1)
  End Function
End Class
Dim v, s, tries
Set v = New Vault
Function Guarded(n)
  Dim d
  d = n
  On Error GoTo Fixup
  Guarded = v.Open(d)
  Exit Function
Fixup:
  tries = tries + 1
  If tries > 3 Then Resume Done
  d = d + 1
  Resume
Done:
  Guarded = "gave up " & Err.Number
End Function
Sub Skips()
  On Error GoTo Skip
  s = s & v.secret
  s = s & "after"
  Exit Sub
Skip:
  s = s & Err.Number
  Resume Next
End Sub
s = Guarded(0) & Guarded(2)
Skips
On Error Resume Next
v.Twice 1
s = s & Err.Number & Err.Description
