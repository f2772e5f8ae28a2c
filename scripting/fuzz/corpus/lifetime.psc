var Kept;
begin
  Kept := TMockExtraChild.Create;
  Kept.Free;
  try Kept.Name := 'x'; except result := 'freed'; end;
  try Host.Free; except result := result + ' pinned'; end;
end.
