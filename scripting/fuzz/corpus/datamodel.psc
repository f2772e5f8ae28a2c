var it, d, a, b, t1, t2, o, st, c, l, n, cl;
begin
  it := Coll.Items.Items[0];
  n := Coll.Items.GetNames + ' ' + it.ImageDimensions + ' ' + it.ImageFileSize + ' ' + it.ShortExif;
  if it.IsJpeg and not it.IsRaw then n := n + it.ExifFileName + it.XMPFileName + it.ExifValueTyped('Make', 511);
  it.InitExif(d, 5120);
  it.DeInitExif(d);
  a := TStringList.Create; b := TStringList.Create; t1 := ''; t2 := '';
  it.EnumExif(a, b, t1, t2, o);
  st := it.ThumbStream;
  n := n + IntToStr(st.Size) + BoolToStr(it.HasWave, True) + it.HintText + IntToStr(it.ThumbWidth);
  it.HintText := 'hint'; it._Rating := 3;
  c := TCustomScriptObjects.Create(TCustomScriptObject, 'Objects');
  c.AddCustom('One', it); c.AddCustom('ONE', Coll);
  n := n + IntToStr(c.Count) + BoolToStr(c.FindCustom('two') = nil, True);
  l := Coll.Items.Items[1];
  cl := Coll;
  Coll.EnumImagesForPeriod(nil, cl);
  Coll.Data := a;
  a.Free;
  n := n + BoolToStr(Coll.Data = nil, True) + BoolToStr(AllEffects = nil, True) + IntToStr(csNone + efFilmGrain);
  n := n + BoolToStr(IsSaveableImageFile('x.qqq'), True) + UNCFileName('x');
  Coll.Clear;
  try n := n + l.FileName; except n := n + ' freed'; end;
  try n := n + IntToStr(st.Size); except n := n + ' freed'; end;
  result := n;
end.
