' Basic: the catalogue's items, labels and ratings
Dim l, l2, p, s, f, n, a, b, t
Set l = Cat.CatalogItems
Set l2 = TCatalogItems.Create(TCatalogItem, "Found")
Set s = TStringList.Create
n = Cat.TotalImages & " " & Cat.DBVersion & " " & Cat.AutoCatalogGUID
Cat.EnumAllItems l, False
n = n & " " & l.Count & " " & l.CountRating(0)
If l.Count > 0 Then
  Set f = l.Items(0)
  n = n & " " & f.FileName & f.HasThumb & f.ThumbFileName & f.HotItem
  Set t = f.ThumbStream
  n = n & t.Size & Cat.ItemPropsAsString(f, False, True) & Cat.FindRatingFor(f.FileName, 0, "", 0)
  Cat.EnumVersionsForItem f, l2
  l2.PopulateFileNames s
  n = n & l2.Count & s.Text
End If
Cat.EnumPropsForParent Cat.Entities.GUID, Cat.Entities, False
If Cat.Entities.Count > 0 Then
  Set p = Cat.Entities.Items(0)
  l.Clear
  Cat.EnumPhotos p, l, True, True
  n = n & " " & p.PropName & l.Count & Cat.PathNameForProp(p, "|") & Cat.CountPhotosForProp(p)
End If
a = -1
b = -1
Cat.CleanUp a, b
n = n & " " & a & b
Try
  Cat.DBExecuteSQL "update kvCatalogItem set Rating = 2; select 1"
Catch e
  n = n & " one statement"
End Try
Result = n
