var o, d, a, b;
begin
  o := TMockBase.Create; d := TMockDerived.Create;
  a := 1; b := 2; o.Swap(a, b);
  o.Cells[a, b] := o.Add('12.6', 2.5);
  o.SetColour(262); o.Colour := mcBlack;
  result := IntToStr(o.ColourBits([0, 2])) + o.NameOf(d) + o.NameOrNone(nil) + d.Kind + Which + MockBase.Which;
  d.Destroy;
end.
