' Basic: loops, routines, Select Case, errors
Option Explicit
Const Limit = 10
Dim total, i, words(2), m(1, 2)

Function Twice(ByVal n, Optional k = 2)
  If n < 0 Then Exit Function
  Twice = n * k
End Function

Sub Add(ByRef acc, v)
  acc = acc + v
End Sub

For i = 1 To Limit Step 3
  Add total, Twice(i)
Next i
For i = 2 To 0 Step -1: words(i) = Chr(65 + i): Next
Do While total > 100
  total = total \ 2
Loop
Do
  total = total - 1
Loop Until total Mod 5 = 0
While i < 3
  i = i + 1
Wend
Select Case total
  Case 0, 1: total = -1
  Case 2 To 9
    total = total ^ 2
  Case Is > 50
    total = total + 100
  Case Else
    total = Not total
End Select
ReDim Preserve words(4)
m(1, 2) = Join(words, "-") & UBound(words) & (1 Eqv 2) & (3 Imp 0) & (1 Xor 3) & &HFF & &O17
Try
  Throw Exception.Create("x" & Mid("abc", 2))
Catch e As EConvertError
  total = 0
Catch e
  total = Len(e.Message)
Finally
  total = total + 1
End Try
If total > 1 Then total = total & "" Else total = Empty
Result = total & m(1, 2) & Echo(Split("a b")(1))
