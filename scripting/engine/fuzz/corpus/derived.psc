type
  TTaggedList = class(TStringList)
  private
    FTag: String;
  public
    Added: Integer;
    constructor Create(ATag: String);
    function Add(const S: String): Integer; override;
    function GetUpper(i: Integer): String;
    property Upper[i: Integer]: String read GetUpper; default;
    destructor Destroy; override;
  end;
  TSortedList = class(TTaggedList)
    constructor Create;
    function Add(const S: String): Integer; override;
  end;
  TCountingMask = class(TMask)
    Hits: Integer;
    function Test(const S: String): Boolean;
  end;
  TItems = class(TCollection)
    function Summary: String;
  end;
  TRefused = class(TStringList)
    constructor Create(Why: String);
  end;
var Log: String; Kept: TTaggedList;
constructor TTaggedList.Create(ATag: String);
begin
  FTag := ATag;
  inherited Create;
  Add('first');
end;
function TTaggedList.Add(const S: String): Integer;
begin
  Added := Added + 1;
  Result := inherited Add(FTag + S);
end;
function TTaggedList.GetUpper(i: Integer): String;
begin
  Result := UpperCase(Strings[i]);
end;
destructor TTaggedList.Destroy;
begin
  Log := Log + '~' + FTag + IntToStr(Count);
  inherited;
end;
constructor TSortedList.Create;
begin
  inherited Create('s');
  Sorted := True;
end;
function TSortedList.Add(const S: String): Integer;
begin
  Result := inherited Add(S + S);
end;
function TCountingMask.Test(const S: String): Boolean;
begin
  Result := Matches(S);
  if Result then Hits := Hits + 1;
end;
function TItems.Summary: String;
begin
  Result := ClassName + IntToStr(Count);
end;
constructor TRefused.Create(Why: String);
begin
  inherited Create;
  raise EConvertError.Create(Why);
end;
var l: TTaggedList; s: TSortedList; m: TCountingMask; c: TItems; r: TRefused; plain: TStringList;
begin
  l := TTaggedList.Create('x');
  l.Add('b');
  l.Add('a');
  s := TSortedList.Create;
  s.Add('z');
  s.Add('c');
  plain := s;
  m := TCountingMask.Create('*.psc');
  m.Test('a.psc');
  m.Test('b.txt');
  c := TItems.Create(TCollectionItem);
  c.Add;
  try
    r := TRefused.Create('no');
  except
    on E: EConvertError do Log := Log + E.Message;
  end;
  Kept := TTaggedList.Create('k');
  Result := l[1] + l.Strings[2] + IntToStr(l.Added) + ' ' + s.CommaText + ' ' + plain.ClassName
    + BoolToStr(plain is TTaggedList, True) + BoolToStr(s.InheritsFrom(TStrings), True)
    + BoolToStr(l.InheritsFrom(TSortedList), True) + ' ' + (plain as TTaggedList).FTag + ' ' + IntToStr(m.Hits)
    + BoolToStr(m.Matches('C.PSC'), True) + ' ' + c.Summary + BoolToStr(Assigned(r), True);
  l.Free;
  s.Free;
  Result := Result + ' ' + Log;
end.
