uses SysUtils, StrUtils, DateUtils, Math, Classes;
var l, s, y, m, d, h, n, sec, ms;
begin
  s := Format('%d-%s %5.2f', [42, 'x', Pi]);
  s := s + FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz ddd mmmm am/pm', EncodeDateTime(2021, 3, 4, 17, 5, 9, 45));
  DecodeDateTime(IncMonth(Now, 1), y, m, d, h, n, sec, ms);
  s := ReplaceText(Copy(s, 2, 10), 'X', DupeString('ab', 3)) + IntToHex(Max(y, 7), 4);
  l := TStringList.Create;
  try
    l.CommaText := 'a,"b c",d';
    l.Sorted := True;
    l.Values['k'] := s;
    result := l.Text + IntToStr(PosEx('b', l.CommaText, 2)) + FloatToStr(RoundTo(Power(2, 0.5), -3));
  finally
    l.Free;
  end;
  try
    StrToInt('abc');
  except
    on E: EConvertError do result := result + E.Message;
  end;
end.
