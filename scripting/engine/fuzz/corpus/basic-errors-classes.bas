' Basic: On Error, Err, GoTo, classes, date literals and dates
Class Counter
  Private items, total
  Public Name
  Sub Class_Initialize
    total = 0
    items = Array()
  End Sub
  Sub Add(v)
    ReDim Preserve items(total)
    items(total) = v
    total = total + 1
  End Sub
  Property Get Count
    Count = total
  End Property
  Property Let Count(v)
    If v < 0 Then Exit Property
    total = v
  End Property
  Function Item(i)
    Item = items(i)
  End Function
End Class
Dim c, d, s, i
Set c = New Counter
c.Name = "n"
c.Add #1/31/2024#
c.Add DateAdd("m", 1, c.Item(0))
s = c.Count & Month(c.Item(1)) & DateDiff("d", c.Item(0), c.Item(1)) & FormatNumber(1234.5, 1)
On Error Resume Next
d = 1 \ 0
s = s & Err.Number & Err.Description
Err.Clear
Err.Raise 1001, "seed", "raised"
s = s & Err & Err.Source
On Error GoTo 0
i = 0
Again:
i = i + 1
If i < 3 Then GoTo Again
If i = 1 Then
  s = s & "one"
ElseIf i = 2 Then
  s = s & "two"
ElseIf i = 3 Then
  s = s & "three"
Else
  s = s & "many"
End If
Result = s & Join(Filter(Array("ab", "cd"), "a"), ",") & TypeName(c)
