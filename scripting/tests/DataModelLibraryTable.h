// The data-model library's registration table ("uWallSched"), transcribed by hand; the line forms are
// those of RegistrationTable.h. The classes of slide shows, burn and upload lists, effects, settings,
// templates, frames and users are named here with their parents only.
#pragma once

inline const char* const DataModelLibraryTable = R"TABLE(
# TPeriod's entry comes from "uPeriods", which the scripter adds first and which gives its parent.
T uWallSched TPeriod TXOMObject
C uWallSched TCustomScriptObject TXOMObject
M TCustomScriptObject AfterConstruction 0 none
C uWallSched TCustomScriptObjects TXOMClass
M TCustomScriptObjects FindCustom 1 object:TCustomScriptObject
M TCustomScriptObjects AddCustom 2 object:TCustomScriptObject
P TCustomScriptObjects Items object:TCustomScriptObject rw 1
T uWallSched TICSSettings TXOMObject
T uWallSched TRawSettings TXOMObject
T uWallSched TRawSettingsModel TXOMModel
T uWallSched TBaseSlideShowItem TXOMObject
T uWallSched TSlideShowItem TBaseSlideShowItem
T uWallSched TSlideShowItems TXOMClass
T uWallSched TSlideShowSoundFile TBaseSlideShowItem
T uWallSched TSlideShowSoundFiles TXOMClass
T uWallSched TTimeLineItem TXOMObject
T uWallSched TTimeLine TXOMClass
T uWallSched TSlideShowModel TXOMModel
T uWallSched TBurnFile TXOMObject
T uWallSched TBurnFiles TXOMClass
T uWallSched TFTPFileItem TXOMObject
T uWallSched TFTPFileItems TXOMClass
T uWallSched TFTPFileModel TXOMModel
T uWallSched TImageWatermark TPositionedObject
T uWallSched TImageWatermarks TXOMClass
T uWallSched TImageWatermarkModel TXOMModel
T uWallSched TResizeSettings TXOMObject
T uWallSched TWebTemplateValue TXOMObject
T uWallSched TWebTemplateValues TXOMClass
T uWallSched THTMLTemplate TXOMObject
T uWallSched THTMLTemplates TXOMClass
T uWallSched TTemplateModel TXOMModel
T uWallSched TIPTCTag TXOMObject
T uWallSched TIPTCTags TXOMClass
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
T uWallSched TSaveSettings TXOMObject
T uWallSched TAuthorizationItem TXOMObject
T uWallSched TUserAuthorization TXOMObject
T uWallSched TkvUser TXOMObject
T uWallSched TkvUsers TXOMClass
T uWallSched TOptions TXOMObject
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
T uWallSched TRedateSettings TXOMObject
T uWallSched TRenameSettings TXOMObject
T uWallSched TEffectObject TXOMObject
T uWallSched TEffectObjects TXOMClass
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
T uWallSched TBaseFramer TXOMObject
T uWallSched TFramer TBaseFramer
T uWallSched TFramers TXOMClass
T uWallSched TFrameDesign TXOMObject
T uWallSched TFrameDesigns TXOMClass
T uWallSched TFrameDesignModel TXOMModel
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
