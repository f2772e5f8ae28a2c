' Basic: records, collections and custom objects of the data model
Dim it, n, a, b, t1, t2, o, st, c, l
Set it = Coll.Items.Items(0)
n = Coll.Items.GetNames & " " & it.ImageDimensions & " " & it.ImageFileSize & " " & it.ShortExif
If it.IsJpeg And Not it.IsRaw Then n = n & it.ExifFileName & it.XMPFileName & it.ExifValueTyped("Make", 511)
Set a = TStringList.Create
Set b = TStringList.Create
t1 = ""
t2 = ""
it.EnumExif a, b, t1, t2, o
Set st = it.ThumbStream
n = n & st.Size & it.HasWave & it.HintText & it.ThumbWidth
it.HintText = "hint"
it._Rating = 3
Set c = TCustomScriptObjects.Create(TCustomScriptObject, "Objects")
c.AddCustom "One", it
c.AddCustom "ONE", Coll
n = n & c.Count & (c.FindCustom("two") Is Nothing)
Set l = Coll.Items.Items(1)
Coll.Data = a
a.Free
For Each o In b
  n = n & o
Next
Coll.Clear
Try
  n = n & l.FileName
Catch e
  n = n & " freed " & e.Message
End Try
Result = n
