var u, a, r, s, n, v, t;
begin
  u := TkvUser.Create(nil);
  a := u.Authorization.Catalog;
  a.Authorizations := 6;
  n := BoolToStr(a.Read, True) + BoolToStr(a.Write, True) + BoolToStr(a.Delete, True) + BoolToStr(a.Owner, True);
  a.Authorizations := 262; n := n + IntToStr(a.Authorizations);
  a.Authorizations := -1; n := n + IntToStr(a.Authorizations);
  a.Authorizations := [auOwner, auDelete]; n := n + IntToStr(a.Authorizations);
  a.AllowAll; u.Authorization.AllowAll;
  n := n + BoolToStr(u.IsAdmin, True) + BoolToStr(CurrentUser = nil, True);
  r := TResizeSettings.Create(nil);
  n := n + FloatToStr(r.Convert(2.54, suCm, suInch)) + FloatToStr(r.Convert(7, suPixel, suPixel)) + FloatToStr(r.WidthDisplayValue);
  r.InitializeFromImage(Item); r.Reset;
  n := n + FloatToStr(r.HeightDisplayValue) + FloatToStr(r.ResolutionDisplayValue);
  try r.Convert(1, 9, 0); except n := n + ' bad unit'; end;
  s := TSaveSettings.Create(nil); s.OldFileName := 'old'; n := n + s.OldFileName;
  t := TRenameSettings.Create(nil); t.CacheVars.Add('a=b'); t.Assign(t); n := n + IntToStr(t.CacheVars.Count);
  v := TWebTemplateValues.Create(TWebTemplateValue, 'v');
  v.AddTag('%a', '1'); v.AddTag('%', ''); v.ParseTo(t.CacheVars); v.ParseTo(nil);
  if v.FindValue('%A') <> nil then n := n + v.FindValue('%A').TemplateValue;
  result := n;
end.
