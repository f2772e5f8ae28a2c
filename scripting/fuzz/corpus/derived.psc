type
  TMine = class(TMockDerived)
    Calls: Integer;
    constructor Create(AName: String);
    function Kind: String; override;
    function Add(a, b: Integer): Integer; override;
  end;
  TObjects = class(TXOMClass)
    Note: String;
    function Described: String;
  end;
  TLines = class(TStringList)
    function Joined: String;
  end;
var Log: String;
constructor TMine.Create(AName: String);
begin
  inherited Create;
  Name := AName;
end;
function TMine.Kind: String;
begin
  Result := 'mine/' + inherited Kind;
end;
function TMine.Add(a, b: Integer): Integer;
begin
  Calls := Calls + 1;
  Result := inherited Add(a, b) * 10;
end;
function TObjects.Described: String;
begin
  Result := Note + IntToStr(Count) + ClassName;
end;
function TLines.Joined: String;
begin
  Result := CommaText;
end;
procedure Changed(Sender);
begin
  Log := Log + 'changed ' + Sender.ClassName + ';';
end;
var m: TMine; o: TObjects; l: TLines;
begin
  m := TMine.Create('m');
  m.OnChange := @Changed;
  m.Change;
  m.OnChange := nil;
  o := TObjects.Create(TXOMObject, 'objects');
  o.Note := 'n';
  l := TLines.Create;
  l.Add(m.Kind);
  l.Add(IntToStr(m.Add(1, 2)));
  l.Add(Host.NameOf(m));
  l.Add(o.Described);
  result := l.Joined + ' ' + Log + BoolToStr(m is TMockBase, True) + BoolToStr(m.InheritsFrom(TMine), True);
  m.Free;
  l.Free;
end.
