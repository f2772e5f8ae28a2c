type
  TCounter = class
  private
    FValues: array of Integer;
    function GetValue(i: Integer): Integer;
    procedure SetValue(i: Integer; v: Integer);
  public
    class var Made, Peak: Integer;
    Name: String;
    constructor Create(AName: String);
    class function Count: Integer;
    class procedure Reset(n: Integer);
    property Values[i: Integer]: Integer read GetValue write SetValue; default;
  end;
  TNamed = class(TCounter)
    function Title: String;
  end;
constructor TCounter.Create(AName: String);
begin
  Name := AName;
  SetLength(FValues, 3);
  Made := Made + 1;
  if Made > Peak then Peak := Made;
end;
class function TCounter.Count: Integer;
begin
  Result := Made;
end;
class procedure TCounter.Reset(n: Integer);
begin
  Made := n;
end;
function TCounter.GetValue(i: Integer): Integer;
begin
  Result := FValues[i];
end;
procedure TCounter.SetValue(i: Integer; v: Integer);
begin
  FValues[i] := v * 10;
end;
function TNamed.Title: String;
begin
  Result := Name + IntToStr(Made);
end;
var a: TCounter; n: TNamed; i: Integer;
begin
  a := TCounter.Create('a');
  n := TNamed.Create('n');
  for i := 0 to 2 do a[i] := i;
  n[1] := a[2];
  TCounter.Reset(5);
  Result := IntToStr(TCounter.Count) + ' ' + IntToStr(a.Count) + ' ' + IntToStr(TNamed.Peak) + ' ' + n.Title + ' '
    + IntToStr(n[1]) + ' ' + IntToStr(a.Values[1]);
end.
