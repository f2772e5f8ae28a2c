// The data-model library's registration table ("uWallSched"), transcribed by hand; the line forms are
// those of RegistrationTable.h.
#pragma once

// Holds the script registration data for one library as a single text constant, one record per
// line, with the leading letter giving the record's kind. C and T lines name a class and its
// parent, and the M and P lines after a C line add that class's methods and properties, each
// repeating the class name. Routines, unit variables, enumeration groups, constants and event
// types follow once the classes are done. A parent that has its own line here comes before its
// descendants, as TBaseFramer does before TFramer, while member types may name classes that appear
// further down, such as TImageModel in TImageItem.
inline const char* const DataModelLibraryTable = R"TABLE(
# TPeriod's entry comes from "uPeriods", which the scripter adds first and which gives its parent.
T uWallSched TPeriod TXOMObject
C uWallSched TCustomScriptObject TXOMObject
M TCustomScriptObject AfterConstruction 0 none
C uWallSched TCustomScriptObjects TXOMClass
M TCustomScriptObjects FindCustom 1 object:TCustomScriptObject
M TCustomScriptObjects AddCustom 2 object:TCustomScriptObject
P TCustomScriptObjects Items object:TCustomScriptObject rw 1
C uWallSched TICSSettings TXOMObject
M TICSSettings AfterConstruction 0 none
C uWallSched TRawSettings TXOMObject
M TRawSettings AfterConstruction 0 none
M TRawSettings BeforeDestruction 0 none
C uWallSched TRawSettingsModel TXOMModel
M TRawSettingsModel AfterConstruction 0 none
M TRawSettingsModel BeforeDestruction 0 none
T uWallSched TBaseSlideShowItem TXOMObject
C uWallSched TSlideShowItem TBaseSlideShowItem
M TSlideShowItem AfterConstruction 0 none
M TSlideShowItem BeforeDestruction 0 none
M TSlideShowItem Assign 1 none
M TSlideShowItem ContainsPicture 0 variant
M TSlideShowItem ENumGraphic 1 none
M TSlideShowItem StoreGraphic 2 none
P TSlideShowItem PictureStream object:TMemoryStream rw 0
P TSlideShowItem Overlay variant rw 0
C uWallSched TSlideShowItems TXOMClass
M TSlideShowItems FindFileName 1 object:TSlideShowItem
P TSlideShowItems Items object:TSlideShowItem rw 1
C uWallSched TSlideShowSoundFile TBaseSlideShowItem
M TSlideShowSoundFile AfterConstruction 0 none
M TSlideShowSoundFile BeforeDestruction 0 none
M TSlideShowSoundFile Assign 1 none
P TSlideShowSoundFile SoundStream object:TMemoryStream rw 0
P TSlideShowSoundFile PlayTime integer ro 0
P TSlideShowSoundFile Track integer rw 0
C uWallSched TSlideShowSoundFiles TXOMClass
M TSlideShowSoundFiles EnumFileNames 1 none
M TSlideShowSoundFiles ReadFromStrings 1 none
M TSlideShowSoundFiles FindFileName 1 object:TSlideShowSoundFile
M TSlideShowSoundFiles AddFile 1 object:TSlideShowSoundFile
M TSlideShowSoundFiles Merge 1 variant
P TSlideShowSoundFiles CommaText variant ro 0
P TSlideShowSoundFiles Items object:TSlideShowSoundFile rw 1
C uWallSched TTimeLineItem TXOMObject
M TTimeLineItem AfterConstruction 0 none
M TTimeLineItem BeforeDestruction 0 none
P TTimeLineItem EndPoint integer ro 0
P TTimeLineItem Started variant ro 0
P TTimeLineItem Ended variant ro 0
P TTimeLineItem DataObject object:TObject ro 0
P TTimeLineItem Caption variant ro 0
C uWallSched TTimeLine TXOMClass
M TTimeLine AfterConstruction 0 none
M TTimeLine BeforeDestruction 0 none
M TTimeLine AddSlideShowItem 2 object:TTimeLineItem
M TTimeLine AddTitleItem 1 object:TTimeLineItem
M TTimeLine AddAudioCommentForItem 1 object:TTimeLineItem
M TTimeLine AddMusicFile 1 object:TTimeLineItem
M TTimeLine AddAudioCommentFile 1 object:TTimeLineItem
M TTimeLine StartRunTick 1 integer
M TTimeLine StopRunTick 1 integer
M TTimeLine Start 1 none
M TTimeLine Pause 0 none
M TTimeLine Resume 0 none
M TTimeLine Stop 1 none
M TTimeLine ShiftItemsAfter 4 none
M TTimeLine SyncGroup 1 variant
M TTimeLine DeleteDataObject 1 none
M TTimeLine FindDataObject 1 object:TTimeLineItem
M TTimeLine FindFileName 1 object:TTimeLineItem
M TTimeLine CountTypes 1 integer
M TTimeLine DeleteTypes 1 integer
M TTimeLine EnumTypes 2 integer
M TTimeLine HasTypes 1 variant
M TTimeLine CountInTypes 2 integer
M TTimeLine FindFirstItem 1 object:TTimeLineItem
M TTimeLine FindLastItem 1 object:TTimeLineItem
M TTimeLine FindPreviousItem 2 object:TTimeLineItem
M TTimeLine FindNextItem 2 object:TTimeLineItem
M TTimeLine FindConcurrentItem 2 object:TTimeLineItem
M TTimeLine FindItemStarting 3 object:TTimeLineItem
M TTimeLine FindItemAt 2 object:TTimeLineItem
M TTimeLine SortTimeLine 0 none
M TTimeLine PrepareTo 1 none *0
P TTimeLine Items object:TTimeLineItem rw 1
P TTimeLine Interval integer rw 0
P TTimeLine Position integer rw 0
P TTimeLine Duration integer ro 0
P TTimeLine IsPlaying variant ro 0
P TTimeLine IsPaused variant ro 0
P TTimeLine State integer ro 0
C uWallSched TSlideShowModel TXOMModel
M TSlideShowModel AfterConstruction 0 none
M TSlideShowModel BeforeDestruction 0 none
M TSlideShowModel Load 2 none
M TSlideShowModel AddSlideShowItem 3 object:TTimeLineItem
M TSlideShowModel AddAudioCommentForItem 1 object:TTimeLineItem
M TSlideShowModel DeleteFileName 1 none
M TSlideShowModel AddStillImage 2 none
M TSlideShowModel AddSoundItem 1 none
M TSlideShowModel AddSoundItemFromFile 1 none
M TSlideShowModel SaveAsSelfRunningExe 2 variant
M TSlideShowModel Start 1 none
M TSlideShowModel Stop 0 none
M TSlideShowModel Pause 0 none
M TSlideShowModel Resume 0 none
M TSlideShowModel IsPlaying 0 variant
M TSlideShowModel FindFirstItem 1 object:TTimeLineItem
M TSlideShowModel FindLastItem 1 object:TTimeLineItem
M TSlideShowModel FindPreviousItem 2 object:TTimeLineItem
M TSlideShowModel FindNextItem 2 object:TTimeLineItem
M TSlideShowModel FindConcurrentItem 2 object:TTimeLineItem
M TSlideShowModel FindItemStarting 3 object:TTimeLineItem
M TSlideShowModel FindItemAt 2 object:TTimeLineItem
M TSlideShowModel ENumSoundFileNames 1 none
C uWallSched TBurnFile TXOMObject
M TBurnFile AfterConstruction 0 none
M TBurnFile IsBurned 0 variant
P TBurnFile TargetFileName variant ro 0
P TBurnFile DiscSerial integer rw 0
C uWallSched TBurnFiles TXOMClass
M TBurnFiles HasUnburnedFiles 0 variant
M TBurnFiles HasBurnedFiles 0 variant
M TBurnFiles IsDuplicate 1 variant
M TBurnFiles UpdateDiscSerial 1 none
M TBurnFiles Reset 0 none
M TBurnFiles AddFile 3 object:TBurnFile
P TBurnFiles Items object:TBurnFile rw 1
C uWallSched TFTPFileItem TXOMObject
M TFTPFileItem AfterConstruction 0 none
C uWallSched TFTPFileItems TXOMClass
M TFTPFileItems AfterConstruction 0 none
M TFTPFileItems FileSizeSum 0 integer
M TFTPFileItems FindLocalFileName 1 object:TFTPFileItem
M TFTPFileItems FindFTPFileName 1 object:TFTPFileItem
M TFTPFileItems FindImageItem 2 object:TFTPFileItem
M TFTPFileItems FindImageItemFileName 1 object:TFTPFileItem
M TFTPFileItems FindLocalGUID 1 object:TFTPFileItem
M TFTPFileItems HasChanged 1 variant
M TFTPFileItems HasOriginalChanged 1 variant
M TFTPFileItems SortByLocation 0 none
P TFTPFileItems Items object:TFTPFileItem rw 1
C uWallSched TFTPFileModel TXOMModel
M TFTPFileModel AfterConstruction 0 none
M TFTPFileModel BeforeDestruction 0 none
M TFTPFileModel AddFile 7 none
M TFTPFileModel Add 1 none
M TFTPFileModel Remove 1 none
M TFTPFileModel FindFile 1 object:TFTPFileItem
M TFTPFileModel SortByLocation 0 none
M TFTPFileModel Prepare 2 none
M TFTPFileModel Save 2 none
C uWallSched TImageWatermark TPositionedObject
M TImageWatermark AfterConstruction 0 none
M TImageWatermark BeforeDestruction 0 none
M TImageWatermark ApplyTo 1 none
C uWallSched TImageWatermarks TXOMClass
M TImageWatermarks ApplyTo 1 none
P TImageWatermarks Items object:TImageWatermark rw 1
C uWallSched TImageWatermarkModel TXOMModel
M TImageWatermarkModel AfterConstruction 0 none
M TImageWatermarkModel BeforeDestruction 0 none
C uWallSched TResizeSettings TXOMObject
M TResizeSettings AfterConstruction 0 none
M TResizeSettings Reset 0 none
M TResizeSettings InitializeFromImage 1 none
M TResizeSettings Convert 3 variant
P TResizeSettings WidthDisplayValue variant ro 0
P TResizeSettings HeightDisplayValue variant ro 0
P TResizeSettings ResolutionDisplayValue variant ro 0
C uWallSched TWebTemplateValue TXOMObject
M TWebTemplateValue AfterConstruction 0 none
C uWallSched TWebTemplateValues TXOMClass
M TWebTemplateValues FindValue 1 object:TWebTemplateValue
M TWebTemplateValues ParseTo 1 none
M TWebTemplateValues AddTag 2 object:TWebTemplateValue
P TWebTemplateValues Items object:TWebTemplateValue rw 1
C uWallSched THTMLTemplate TXOMObject
M THTMLTemplate AfterConstruction 0 none
M THTMLTemplate BeforeDestruction 0 none
M THTMLTemplate PatternCount 0 integer
M THTMLTemplate XYValue 2 variant
P THTMLTemplate InprintResource object:THTMLResource ro 0
P THTMLTemplate ThumbBackResource object:THTMLResource ro 0
P THTMLTemplate FolderResource object:THTMLResource ro 0
P THTMLTemplate Tag variant ro 0
C uWallSched THTMLTemplates TXOMClass
P THTMLTemplates Items object:THTMLTemplate rw 1
C uWallSched TTemplateModel TXOMModel
M TTemplateModel AfterConstruction 0 none
M TTemplateModel BeforeDestruction 0 none
M TTemplateModel Load 2 none
C uWallSched TIPTCTag TXOMObject
M TIPTCTag AfterConstruction 0 none
P TIPTCTag MaxSize integer ro 0
C uWallSched TIPTCTags TXOMClass
M TIPTCTags ReadFromFile 2 variant
M TIPTCTags WriteToFile 1 variant
M TIPTCTags ReadEmptyIPTCSet 0 none
M TIPTCTags AddIPTCValue 2 object:TIPTCTag
M TIPTCTags FindTag 1 object:TIPTCTag
M TIPTCTags FindTag2 1 object:TIPTCTag
M TIPTCTags UpdateIPTCValue 2 none
M TIPTCTags UpdateIPTCValuesFromTags 2 none
M TIPTCTags TagsToList 2 none
P TIPTCTags Items object:TIPTCTag rw 1
C uWallSched TImageItem TXOMObject
M TImageItem AfterConstruction 0 none
M TImageItem BeforeDestruction 0 none
M TImageItem Load 2 none
M TImageItem Unload 0 none
M TImageItem NewGraphic 1 none
M TImageItem MoveFile 2 variant
M TImageItem CopyFile 3 variant
M TImageItem RenameFile 1 variant
M TImageItem DeleteFile 2 variant
M TImageItem FileReadOnly 1 variant
M TImageItem SaveGraphic 10 variant
M TImageItem LoadGraphic 3 variant
M TImageItem SaveBase 8 variant
M TImageItem Save 7 variant
M TImageItem ConvertTo 8 variant
M TImageItem Assign 1 none
M TImageItem BaseAssign 2 none
M TImageItem InitExif 2 none *0
M TImageItem DeInitExif 1 none *0
M TImageItem DefineImage 6 variant
M TImageItem __ReaderDefineImage 7 variant
M TImageItem StoreImage 1 none
M TImageItem StoreThumb 10 variant *2
M TImageItem StoreSmallImage 18 variant *2
M TImageItem UpdateFileInfoBase 0 none
M TImageItem UpdateFileInfo 1 none
M TImageItem IsSameFileAs 1 variant
M TImageItem ParseMask 6 variant
M TImageItem MediumLoaded 0 variant
M TImageItem ClearThumb 0 none
M TImageItem HasThumb 0 variant
M TImageItem EnumThumbnail 1 none
M TImageItem RetrieveResolution 0 none
M TImageItem ExtractWav 1 variant
M TImageItem RemoveWav 0 none
M TImageItem AddWavToFile 1 none
M TImageItem StoreWavToFile 1 none
M TImageItem PlayEmbeddedWav 0 none
M TImageItem HasWave 0 variant
M TImageItem _BuildThumbFileName 2 variant
M TImageItem _BuildImageFileName 1 variant
M TImageItem EnumExif 5 variant *2,3,4
M TImageItem EnumExifThumb 1 variant
M TImageItem UpdateExifThumb 1 none
M TImageItem UpdateExifThumbFromGraphic 1 none
M TImageItem HasExif 0 variant
M TImageItem HasExifThumb 1 variant
M TImageItem ExifValueTyped 2 variant
M TImageItem ExifValue 1 variant
M TImageItem WriteExifComment 1 variant
M TImageItem WriteExifDateTime 1 variant
M TImageItem RemoveExifAndIPTC 0 variant
M TImageItem ShortExif 0 variant
M TImageItem GetHintText 0 variant
M TImageItem AutoRotateOnTifExif 5 none
M TImageItem AutoRotateOnExif 4 none
M TImageItem UpdateExifRotationOrientation 3 none
M TImageItem HasIPTC 0 variant
M TImageItem HasXMP 0 variant
M TImageItem IPTCValue 1 variant
M TImageItem XMPValue 1 variant
M TImageItem WriteIPTC 0 variant
M TImageItem WriteXMP 0 variant
M TImageItem MapToIPTC 2 none
M TImageItem MapToXMP 2 none
M TImageItem MapFromIPTC 2 none
M TImageItem MapFromXMP 2 none
M TImageItem MapFromXMPValue 4 none
M TImageItem ReadFromIPTC 1 variant
M TImageItem ReadFromXMP 1 none
M TImageItem AddIPTCValue 2 variant
M TImageItem RemoveIPTCValue 1 none
M TImageItem CreateThumb 5 variant
M TImageItem CreateSmall 6 variant
M TImageItem DeleteFromDisk 1 none
M TImageItem SetAsWindowsWallpaper 4 variant
M TImageItem ImageModel 0 object:TImageModel
M TImageItem CheckExpired 0 none
M TImageItem MustUpdateThumb 0 variant
M TImageItem IsJpeg 0 variant
M TImageItem IsTif 0 variant
M TImageItem IsCrw 0 variant
M TImageItem IsNef 0 variant
M TImageItem IsRaw 0 variant
M TImageItem IsSaveable 0 variant
M TImageItem CanUpdateExif 0 variant
M TImageItem ExifFileName 0 variant
M TImageItem XMPFileName 0 variant
P TImageItem ThumbWidth integer ro 0
P TImageItem Graphic object:TDibGraphic rw 0
P TImageItem ThumbStream object:TMemoryStream rw 0
P TImageItem ImageFileSize variant ro 0
P TImageItem ImageDimensions variant ro 0
P TImageItem ImageCollection object:TImageCollection ro 0
P TImageItem HintText variant rw 0
P TImageItem StatusBarHintText variant ro 0
P TImageItem _Rating integer rw 0
P TImageItem _IsMainVersion variant rw 0
P TImageItem _IsVersion variant rw 0
P TImageItem _IsPropped variant rw 0
C uWallSched TImageItems TXOMClass
M TImageItems AfterConstruction 0 none
M TImageItems CountLoaded 0 integer
M TImageItems GetNames 0 variant
P TImageItems Items object:TImageItem rw 1
# The owner link is read-only: a written owner would leave the list in a tree that does not hold it.
P TImageItems Collection object:TImageCollection ro 0
C uWallSched TImageDetail TXOMObject
M TImageDetail AfterConstruction 0 none
M TImageDetail BeforeDestruction 0 none
C uWallSched TImageDetails TXOMClass
P TImageDetails Items object:TImageDetail rw 1
C uWallSched TImageDetailModel TXOMModel
M TImageDetailModel AfterConstruction 0 none
M TImageDetailModel BeforeDestruction 0 none
C uWallSched TImageCollection TXOMObject
M TImageCollection AfterConstruction 0 none
M TImageCollection BeforeDestruction 0 none
M TImageCollection BuildNewGUIDs 0 none
M TImageCollection ClearThumbs 0 none
M TImageCollection TopCollection 0 object:TImageCollection
M TImageCollection HasImages 1 variant
M TImageCollection DeleteImage 2 none
M TImageCollection AddImage 2 object:TImageItem
M TImageCollection DefineImage 4 object:TImageItem
M TImageCollection FindFileName 6 object:TImageItem
M TImageCollection CountFileName 6 integer
M TImageCollection FindItem 1 object:TImageItem
M TImageCollection FindCollection 1 object:TImageCollection
M TImageCollection FindFile 1 object:TImageItem
M TImageCollection FindHotItem 0 object:TImageItem
M TImageCollection Clear 0 none
M TImageCollection ReSort 0 none
M TImageCollection EnumImagesForPeriod 2 none *1
M TImageCollection EnumAllImages 1 none
M TImageCollection ReadFromFileList 1 none
M TImageCollection ReadFromFolder 7 none
M TImageCollection ReadFolder 2 none
M TImageCollection AutoRotateOnExif 2 none
M TImageCollection SearchDescription 4 variant
M TImageCollection SearchTitle 4 variant
M TImageCollection ParentCollection 0 object:TImageCollection
M TImageCollection CleanUpParentEntries 0 none
M TImageCollection CleanUpEmptyFolders 0 none
M TImageCollection UpdateFileName 2 none
M TImageCollection DeleteFileName 1 none
M TImageCollection UpdateFolderName 2 none
M TImageCollection ExportToFolder 2 none
M TImageCollection ImportFromFolder 3 none
P TImageCollection Gallery object:TImageGallery rw 0
P TImageCollection SearchCollection variant rw 0
P TImageCollection Data object:TObject rw 0
C uWallSched TImageCollections TXOMClass
M TImageCollections AfterConstruction 0 none
M TImageCollections BuildNewGUIDs 0 none
M TImageCollections CountFilled 0 integer
M TImageCollections CountRelevant 0 integer
M TImageCollections FindSource 1 object:TImageCollection
M TImageCollections FindNamed 1 object:TImageCollection
M TImageCollections FindCollection 1 object:TImageCollection
M TImageCollections EnumImagesForPeriod 2 none *1
M TImageCollections UniqueCollectionName 2 variant
P TImageCollections Items object:TImageCollection rw 1
# The owner links are read-only: a written owner would leave the list in a tree that does not hold it.
P TImageCollections Gallery object:TImageGallery ro 0
P TImageCollections ParentCollection object:TImageCollection ro 0
C uWallSched TSaveSettings TXOMObject
M TSaveSettings AfterConstruction 0 none
M TSaveSettings BeforeDestruction 0 none
P TSaveSettings OldFileName variant rw 0
C uWallSched TAuthorizationItem TXOMObject
M TAuthorizationItem AfterConstruction 0 none
M TAuthorizationItem Read 0 variant
M TAuthorizationItem Write 0 variant
M TAuthorizationItem Delete 0 variant
M TAuthorizationItem Owner 0 variant
M TAuthorizationItem AllowAll 0 none
P TAuthorizationItem Authorizations integer rw 0
C uWallSched TUserAuthorization TXOMObject
M TUserAuthorization AfterConstruction 0 none
M TUserAuthorization BeforeDestruction 0 none
M TUserAuthorization AllowAll 0 none
C uWallSched TkvUser TXOMObject
M TkvUser AfterConstruction 0 none
M TkvUser BeforeDestruction 0 none
M TkvUser IsAdmin 0 variant
C uWallSched TkvUsers TXOMClass
P TkvUsers Items object:TkvUser rw 1
C uWallSched TOptions TXOMObject
M TOptions AfterConstruction 0 none
M TOptions BeforeDestruction 0 none
M TOptions Assign 1 none
M TOptions ParseMask 1 variant
P TOptions NewCatalogLocation variant rw 0
P TOptions SMTPPasswordDecoded variant rw 0
C uWallSched TImageGallery TXOMObject
M TImageGallery AfterConstruction 0 none
M TImageGallery BeforeDestruction 0 none
M TImageGallery BuildNewGUIDs 0 none
M TImageGallery FindCollection 1 object:TImageCollection
M TImageGallery FindItem 2 object:TImageItem
M TImageGallery FindHotItem 0 object:TImageItem
M TImageGallery FindFileName 4 object:TImageItem
M TImageGallery SearchDescription 4 variant
M TImageGallery SearchTitle 4 variant
M TImageGallery UniqueCollectionName 1 variant
M TImageGallery EnumAllImages 1 none
M TImageGallery UpdateFileName 2 none
M TImageGallery UpdateFolderName 2 none
M TImageGallery DeleteFileName 1 none
M TImageGallery ExportToFolder 2 none
M TImageGallery ImportFromFolder 3 none
P TImageGallery FilledCollections integer ro 0
C uWallSched TImageGalleries TXOMClass
M TImageGalleries AfterConstruction 0 none
M TImageGalleries InitMainGallery 0 none
M TImageGalleries BuildNewGUIDs 0 none
M TImageGalleries FindCollection 1 object:TImageCollection
M TImageGalleries FindFileName 4 object:TImageItem
P TImageGalleries Items object:TImageGallery rw 1
C uWallSched TRedateSettings TXOMObject
M TRedateSettings AfterConstruction 0 none
C uWallSched TRenameSettings TXOMObject
M TRenameSettings AfterConstruction 0 none
M TRenameSettings BeforeDestruction 0 none
M TRenameSettings Assign 1 none
P TRenameSettings CacheVars object:TStringList ro 0
C uWallSched TEffectObject TXOMObject
M TEffectObject AfterConstruction 0 none
M TEffectObject BeforeDestruction 0 none
M TEffectObject AskEffectProps 2 variant
M TEffectObject Apply 2 none
C uWallSched TEffectObjects TXOMClass
M TEffectObjects FindEffect 1 object:TEffectObject
M TEffectObjects NeedsLoading 0 variant
M TEffectObjects EnumNeedloading 2 none
M TEffectObjects EnumImageEffects 2 none
P TEffectObjects Items object:TEffectObject rw 1
C uWallSched TImageModel TXOMModel
M TImageModel AfterConstruction 0 none
M TImageModel BeforeDestruction 0 none
M TImageModel BuildNewGUIDs 0 none
M TImageModel Save 2 none
M TImageModel Load 2 none
M TImageModel FindItem 3 object:TImageItem
M TImageModel EnumImagesForPeriod 2 none *1
M TImageModel EnumCollectionsForImage 2 none *1
M TImageModel FindFileName 4 object:TImageItem
M TImageModel EnumAllImages 1 none
M TImageModel UniqueGalleryName 1 variant
M TImageModel UpdateFileName 2 none
M TImageModel UpdateFolderName 2 none
M TImageModel DeleteFileName 1 none
M TImageModel ExportToFolder 2 none
M TImageModel ImportFromFolder 3 none
P TImageModel FilledGalleries integer ro 0
P TImageModel FileName variant ro 0
C uWallSched TImageModelItem TXOMObject
M TImageModelItem AfterConstruction 0 none
M TImageModelItem BeforeDestruction 0 none
C uWallSched TImageModelItems TXOMClass
M TImageModelItems FindModelGUID 1 object:TImageModelItem
P TImageModelItems Items object:TImageModelItem rw 1
C uWallSched TBaseFramer TXOMObject
M TBaseFramer AfterConstruction 0 none
M TBaseFramer BeforeDestruction 0 none
M TBaseFramer Assign 1 none
M TBaseFramer LoadGraphicStream 3 none
M TBaseFramer UsesSmartColor 0 variant
M TBaseFramer Frame 6 none *1
P TBaseFramer Description variant ro 0
P TBaseFramer CustomMaskStream object:TMemoryStream rw 0
P TBaseFramer FrameTextureStream object:TMemoryStream rw 0
C uWallSched TFramer TBaseFramer
M TFramer AfterConstruction 0 none
M TFramer BeforeDestruction 0 none
M TFramer Frame 5 none *1
M TFramer UsesSmartColor 0 variant
C uWallSched TFramers TXOMClass
P TFramers Items object:TFramer rw 1
C uWallSched TFrameDesign TXOMObject
M TFrameDesign AfterConstruction 0 none
M TFrameDesign BeforeDestruction 0 none
M TFrameDesign AddFramer 0 object:TFramer
C uWallSched TFrameDesigns TXOMClass
P TFrameDesigns Items object:TFrameDesign rw 1
C uWallSched TFrameDesignModel TXOMModel
M TFrameDesignModel AfterConstruction 0 none
M TFrameDesignModel BeforeDestruction 0 none
M TFrameDesignModel Load 2 none
R uWallSched IsSupportedImageFile 1 variant
R uWallSched IsPhantomFile 1 variant
R uWallSched IsSupportedMusicFile 1 variant
R uWallSched IsSaveableImageFile 1 variant
R uWallSched FindJpegInStream 8 variant *1,2
R uWallSched UNCFileName 1 variant
R uWallSched ReleaseBitmap 1 none
R uWallSched CrossImage 4 none
R uWallSched StoreBlankThumb 6 variant *1
R uWallSched CenterText 4 integer
R uWallSched ApplyWatermark 2 none
R uWallSched AddWatermark 4 none
R uWallSched NewGraphic 1 object:TGraphic
R uWallSched LoadTemplateFromFile 2 variant *1
R uWallSched StoreTemplateToFile 2 variant *1
R uWallSched ReadDefaultTemplate 2 none
R uWallSched StoreDefaultTemplate 2 none
R uWallSched VolumeInformation 3 variant *1,2
R uWallSched CalculateTextLength 2 integer
R uWallSched ResetEffect 1 none
R uWallSched ResetFrameDesign 1 none
U uWallSched ThumbCritical object:TCriticalSection ro
U uWallSched SupportedExtentions object:TStringList rw
U uWallSched DoBreak variant rw
U uWallSched SupportedMusicExtentions object:TStringList rw
U uWallSched UnSaveableExtentions object:TStringList rw
U uWallSched PhantomExtentions object:TStringList rw
U uWallSched OMService object:TOMService ro
U uWallSched WaterMarkText variant rw
U uWallSched ICMFolder variant rw
U uWallSched AdobeICMFile variant rw
U uWallSched sRGBICMFile variant rw
U uWallSched AllEffects object:TEffectObjects rw
U uWallSched CurrentUser object:TkvUser rw
U uWallSched ImageIPTCMapping object:TImageMetaMappings rw
U uWallSched ImageXMPMapping object:TImageMetaMappings rw
U uWallSched AllowRAWMetaWriting variant rw
G uWallSched fuPixels fuPercent
G uWallSched frFit frAdditive
G uWallSched fmNormal fmRatio
G uWallSched wdCenter wdN wdE wdS wdW wdNE wdSE wdSW wdNW
G uWallSched spOuter spInner
G uWallSched ffsSolid ffsTexture ffsEffect ffsGradient
G uWallSched gdHorizontal gdVertical gdAuto gdCircular
G uWallSched csSingle csShifted
G uWallSched eoSize eoSpeed
G uWallSched rfNone rfAvi rfGif rfSelfRunning
G uWallSched teNone teOne teOneRandom teRandom
G uWallSched ctCaption ctDescription ctCaptionDesc ctExif ctAll ctNone
G uWallSched mmPop3 mmImap4
G uWallSched ttSlide ttMusic ttAudioComment ttTitle
G uWallSched tsStopped tsPaused tsPlaying
G uWallSched rsAuto rsWidth rsHeight
G uWallSched suInch suCm suPixel
G uWallSched csNone csImageName csDate csSize csImageSize csLocation csPhotoDate csRating csCataloged csFileName
G uWallSched auOwner auRead auWrite auDelete
G uWallSched sbZoom sbBrowse
G uWallSched efNone efBrightness efContrast efGamma efLighten efFillFlash efDarkenBackground efAutoColorCorrection efEnrichShadow efHighKey efGlamour efEnhContrast efRotateRight efRotateLeft efRotateFree efFlipHorizontal efFlipVertical efCrop efResize efSharpen efDynamicSharpen efCanvasSize efSmooth efGaussianBlur efGray efSephia efColorCorrection efICSColors efFrame efCaption efWatermark efRedEye efCropToRatio2_3 efCropToRatio3_4 efCropToRatio9_16 efCropToRatio1_1 efCropToRatio4_5 efCropToRatio5_7 efSaturate efAutoFix efEmboss efPolarize efNegative efAntiAlias efAutoLevels efRename efRedate efIPTC efImportXMP efRemoveExif efUpdateExifThumb efConvertFile efSave efLoad efDenoise efDynamicRange efAddNoise efFilmGrain
G uWallSched fsRectangle fsRoundedRectangle fsSquare fsRoundedSquare fsCircle fsEllipse fsRedMask fsCustomMask
G uWallSched ftsTile ftsStretch
K uWallSched SmallImageWidth i480
K uWallSched FTPModelFileName svsk_ftpmodel.vskftp
K uWallSched defaultExt s.jpg
K uWallSched cmdCopy sC
K uWallSched cmdCut sX
K uWallSched DefaultTemplateGUID s{370BE59A-281B-44CA-B57C-00BCD2B7EFC5}
K uWallSched clSmartColor i16711162
K uWallSched cmdInDelete sInDel
A TGalleryEvent
A TCollectionEvent
A TImageEvent
A TCommandEvent
A TImageItemsEvent
)TABLE";
