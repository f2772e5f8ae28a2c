' Basic: objects, With, For Each, arrays of arrays
Dim sl, item, rows, r, s
Set sl = TStringList.Create
sl.Add "pear"
sl.Add("apple")
With sl
  .Add "fig"
  .Sort
  s = .Count & .Strings(0) & sl(1)
End With
For Each item In sl
  s = s & "," & UCase(item)
Next
rows = Array(Array(1, 2), Array(3, 4))
For Each r In rows
  s = s & r(0) * r(1)
Next
Swap s, item
sl.Free
Set sl = Nothing
If sl Is Nothing Then s = s & TypeName(rows) & IsArray(rows(1))
Sub Main(a, b)
  Result = a & b & AddressOf Main
End Sub
Result = s & Space(2) & String(3, "z") & Round(2.5) & Int(-1.5) & Fix(-1.5) & Hex(-1)
