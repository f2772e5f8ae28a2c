type
  TShape = class
  private
    FName: String;
    procedure SetName(const v: String);
  public
    constructor Create(AName: String);
    destructor Destroy; override;
    function Area: Double; virtual;
    function Describe: String;
    property Name: String read FName write SetName;
  end;
  TBox = class(TShape)
    W, H: Double;
    constructor Create(AW, AH: Double);
    function Area: Double; override;
  end;
  TAbstract = class
    function Value: Integer; virtual; abstract;
  end;
  TList3 = class
    FItems: array of String;
    function GetItem(i: Integer): String;
    procedure SetItem(i: Integer; v: String);
    property Items[i: Integer]: String read GetItem write SetItem;
  end;
var Log: String;
constructor TShape.Create(AName: String);
begin
  inherited Create;
  FName := AName;
end;
destructor TShape.Destroy;
begin
  Log := Log + '-' + FName;
  inherited;
end;
procedure TShape.SetName(const v: String);
begin
  FName := UpperCase(v);
end;
function TShape.Area: Double;
begin
  Result := 0;
end;
function TShape.Describe: String;
begin
  Result := Name + '=' + FloatToStr(Area);
end;
constructor TBox.Create(AW, AH: Double);
begin
  inherited Create('box');
  W := AW;
  H := AH;
end;
function TBox.Area: Double;
begin
  Result := W * H + inherited Area;
end;
function TList3.GetItem(i: Integer): String;
begin
  Result := FItems[i];
end;
procedure TList3.SetItem(i: Integer; v: String);
begin
  if Length(FItems) <= i then SetLength(FItems, i + 1);
  FItems[i] := v;
end;
var s: TShape; b: TBox; l: TList3;
begin
  s := TShape.Create('dot');
  b := TBox.Create(2, 3);
  b.Name := 'crate';
  l := TList3.Create;
  l.Items[2] := 'z';
  try
    TAbstract.Create.Value;
  except
    on e: Exception do Log := Log + e.Message;
  end;
  Result := s.Describe + b.Describe + BoolToStr(b is TShape, True) + (b as TShape).ClassName + l.Items[2];
  b.Free;
  s.Destroy;
end.
