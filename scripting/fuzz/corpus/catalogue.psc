var l, l2, p, s, f, fp, m, c, n, a, b, r, t;
begin
  l := Cat.CatalogItems;
  l2 := TCatalogItems.Create(TCatalogItem, 'Found');
  s := TStringList.Create;
  n := IntToStr(Cat.TotalImages) + ' ' + IntToStr(Cat.DBVersion) + ' ' + Cat.AutoCatalogGUID;
  Cat.EnumAllItems(l, False);
  n := n + ' ' + IntToStr(l.Count) + ' ' + IntToStr(l.CountRating(0));
  if l.Count > 0 then
  begin
    f := l.Items[0];
    n := n + ' ' + f.FileName + BoolToStr(f.HasThumb, True) + f.ThumbFileName + IntToStr(f.HotItem);
    t := f.ThumbStream;
    n := n + IntToStr(t.Size);
    n := n + Cat.ItemPropsAsString(f, False, True) + IntToStr(Cat.FindRatingFor(f.FileName, 0, '', 0));
    n := n + BoolToStr(Cat.ItemHasVersions(f), True) + BoolToStr(Cat.IsItemPropped(f), True);
    Cat.EnumVersionsForItem(f, l2);
    l2.PopulateFileNames(s);
    n := n + IntToStr(l2.Count) + s.Text;
    s.Clear;
  end;
  Cat.EnumPropsForParent(Cat.Entities.GUID, Cat.Entities, False);
  if Cat.Entities.Count > 0 then
  begin
    p := Cat.Entities.Items[0];
    l.Clear;
    Cat.EnumPhotos(p, l, True, True);
    n := n + ' ' + p.PropName + IntToStr(l.Count) + Cat.PathNameForProp(p, '|') + IntToStr(Cat.CountPhotosForProp(p));
  end;
  a := -1; b := -1;
  Cat.CleanUp(a, b);
  n := n + ' ' + IntToStr(a) + IntToStr(b);
  try Cat.CleanUp(1, 2); except n := n + ' refused'; end;
  try Register; except n := n + ' unregistered'; end;
  Cat.LockAutoThread; Cat.LockAutoThread; Cat.UnLockAutoThread;
  s.Add('3'); s.Add('x');
  try Cat.EnumPhotosRatings(s, l, False, True, False); except n := n + ' ratings'; end;
  s.Clear; s.Add('2'#9'dc:subject'#9'An'#9'1');
  Cat.EnumPhotosSearchXMP(s, l, False, nil, True);
  try Cat.DBExecuteSQL('update kvCatalogItem set Rating = 2; select 1'); except n := n + ' one statement'; end;
  c := TCatalog.Create(nil);
  r := TRatingObject.Create(5, 'Five');
  fp := TCatalogItemProp.Create(c.Keywords);
  fp.PropName := 'New';
  n := n + ' ' + c.Keywords.PropList + IntToStr(c.TotalImages) + r.GUID;
  m := c.CatalogItems;
  c.Free;
  try n := n + fp.PropName; except n := n + ' freed'; end;
  try n := n + IntToStr(m.Count); except n := n + ' freed'; end;
  try n := n + IntToStr(t.Size); except n := n + ' kept'; end;
  n := n + ComputerGUID + IntToStr(crNone + phtWebDisplay + citAuto + VersionThumbSize) + MainVersionsGUID;
  s.Free; l2.Free;
  result := n;
end.
