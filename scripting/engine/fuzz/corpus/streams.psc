var m, n, l, c, s, i;
begin
  m := TMemoryStream.Create;
  m.Write('hello', 5);
  m.Position := 1;
  n := TMemoryStream.Create;
  n.CopyFrom(m, 0);
  n.Seek(-2, soFromEnd);
  n.Read(s, 9);
  l := TList.Create;
  l.Add(m); l.Add(nil); l.Pack;
  c := TCollection.Create(TCollectionItem);
  c.Add; c.Add.Index := 0;
  c.Delete(1);
  i := TStringList.Create;
  i.Text := 'a'#13#10'b';
  i.SaveToStream(m);
  result := s + IntToStr(l.Count) + IntToStr(c.Count) + DateToStr(StrToDate('2021-3-4'));
  c.Free; m.Free; n.Free; l.Free; i.Free;
end.
