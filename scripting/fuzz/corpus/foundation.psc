var p, q, h, m, s, ms, e, st, pos;
begin
  p := Periods.Items[0];
  q := TPeriod.Create(Periods);
  q.Shift(1);
  result := p.RangeString(' - ', '') + FloatToStr(Periods.DeltaSum) + IntToStr(Periods.CountDays);
  Periods.Max := 2;
  try Periods.Add; except on E: EXOMError do result := result + IntToStr(E.ErrorNumber); end;
  Periods.LockList;
  MsToTimeValues(3723004, h, m, s, ms);
  GetDuration(1.25, e, h, m, s, ms);
  st := TMemoryStream.Create;
  WriteLine(st, 'abc');
  pos := 0;
  FindStringInStream(st, 'b', pos, 0, False, 1);
  st.Position := 0;
  result := result + ReadLine(st) + ColorToHTMLColor(ColorOff) + IntToStr(omUpdated) + IntToStr(mrcNotHandled);
  TemplateDir := 'x';
  Periods.Items[0] := q;
  Periods.MeltOverlap;
end.
