var g, p, t, s, c, f, d, n, i, names, x, y;

function MakeGraphic(i: Integer): TDibGraphic;
begin
  case i of
    0: result := TJpegGraphic.Create;
    1: result := TPngGraphic.Create;
    2: result := TTiffGraphic.Create;
    3: result := TBitmapGraphic.Create;
    4: result := TPcxGraphic.Create;
    5: result := TDcxGraphic.Create;
    6: result := TTgaGraphic.Create;
    7: result := TPpmGraphic.Create;
    8: result := TIconGraphic.Create;
    9, 10: result := TMetaFileGraphic.Create;
    11: result := TEPSGraphic.Create;
    12: result := TEnPsdGraphic.Create;
  else
    result := TEnPspGraphic.Create;
  end;
end;

begin
  n := '';
  names := ['jpeg.jpg', 'png.png', 'tiff.tif', 'bmp.bmp', 'pcx.pcx', 'dcx.dcx', 'tga.tga', 'ppm.ppm', 'ico.ico',
            'wmf.wmf', 'emf.emf', 'eps.eps', 'psd.psd', 'psp.psp'];
  for i := 0 to 13 do begin
    g := MakeGraphic(i);
    s := Seed(names[i]);
    try
      g.MultiLoad := True;
      g.LoadFromStream(s);
      n := n + ' ' + IntToStr(g.FrameCount) + ':' + IntToStr(g.ImageFormat);
      if not g.IsEmpty then begin
        c := g.RGB[0, 0];
        g.RGB[0, 0] := MakeRgb(c.Blue, c.Green, c.Red);
        d := g.AsDibHandle;
        p := TDibGraphic.Create;
        p.AssignFromDIBHandle(d);
        p.AssignFromBitmapHandle(g.BitmapHandle);
        StretchBltTransparent(p.DC, 0, 0, 3, 3, g.DC, 0, 0, 9, 9, 0);
        g.Draw(p.Canvas, Rect(0, 0, 2, 2));
        s.Position := 0;
        n := n + IntToStr(g.GetImageCount(s)) + BoolToStr(GraphicsIdentical(g, p), True);
        t := TQuantizeThread.Create(g);
        t.Execute;
        if g.ImageFormat <> ifTrueColor then n := n + IntToStr(g.PaletteIndex[0, 0]);
      end;
    except
      on E: EVavuvuroError do n := n + ' ' + E.ClassName;
      on E: Exception do n := n + ' ' + E.ClassName;
    end;
    g.Free;
  end;
  t := TTiffGraphic.Create;
  t.LoadFromStream(Seed('tiff.tif'));
  t.Compression := tcLZW;
  t.ArtistTag := 'a'; t.CustomTags[CMaxCustomTag].ClassName;
  s := TMemoryStream.Create;
  t.SaveToStream(s); t.AppendToStream(s); t.AppendToFile(ImgDir + 'out.tif');
  p := TEnPsdGraphic.Create; p.QuickRead := True; p.LoadFromFile(ImgDir + 'psd.psd');
  p := TEnPspGraphic.Create; p.LoadFromFile(ImgDir + 'psp.psp');
  try t.Frames[0] except n := n + ' frame'; end;
  try RaiseTiffError('x') except on E: ETiffError do n := n + E.Message; end;
  x := 1; y := 2; SwapIntegers(x, y);
  BeginHourglass;
  if ExecWait('rm -rf ' + ImgDir, False, x) then n := n + ' ran';
  dcRawFilename := 'x'; ScreenGamma := 9;
  n := n + IntToStr(RectWidth(Rect(0, 0, 4, 4))) + DateToDateStr(1, 'yyyy') + FloatToStr(CInchesPerMeter)
       + BoolToStr(RawSupported, True) + TiffCompressionStr(tcJPEG);
  result := n;
end.
