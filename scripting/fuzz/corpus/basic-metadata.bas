' Basic: Exif/TIFF documents, XMP and macro parameters
Dim T, U, G, S, X, Txt, Pos, Nx
Set T = TTif.Create(Nothing)
T.FileName = MetaDir & "load0.jpg"
Try
  T.Load True, False
Catch e
  Txt = e.Message
End Try
Txt = Txt & T.CameraMake & T.TagValue(33434, 63) & T.LongExifString & T.ShortExifString(", ", True) & T.Dimensions
Set G = T.FindTag(271, 63)
If Not (G Is Nothing) Then
  G.Value = "fuzz"
  Txt = Txt & G.Value
End If
Set S = TMemoryStream.Create
T.SaveToStream S, tboMotorola, True
T.SaveTagsToStream S, tboIntel, False, 0
S.Position = 0
Set U = TTif.Create(Nothing)
U.IFDs.Add
U.IFDs.Items(0).ParseFromStream S, tboMotorola, 0
T.SyncToTif U
T.RemoveExif
T.RemoveThumbnail
T.UpdateTags
Set X = TXMP.Create(Nothing)
Try
  X.Load MetaDir & "load0.jpg", "", False
Catch e
  Txt = Txt & "|" & e.Message
End Try
Result = Txt & S.Size
