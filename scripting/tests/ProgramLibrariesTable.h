// The registration tables of the program's libraries of effects, files, captions and resources
// ("uEffectProcessor", "uFileOperation", "uCaptions", "uResources"), transcribed by hand; the line forms are
// those of RegistrationTable.h.
#pragma once

// In this raw string the line breaks are data: the tests count rows by searching for a line break
// followed by the row's first words, so a row must start at the left margin. C rows give library,
// class and parent; M rows give class, member, argument count and result. A star lists
// by-reference arguments counted from zero: "EffectRedEye 3 none *2" has three arguments, of which
// the third, the accepted flag, is written back. P rows end with the access and the number of
// indexes, so "Items ... rw 1" is written and read as Items[i].
inline const char* const ProgramLibrariesTable = R"TABLE(
# uResources
C uResources THTMLResource TXOMObject
M THTMLResource AfterConstruction 0 none
M THTMLResource BeforeDestruction 0 none
M THTMLResource Store 2 variant
M THTMLResource Load 1 variant
M THTMLResource Assign 1 none
M THTMLResource EnumPicture 1 none
P THTMLResource ResourceStream object:TMemoryStream ro 0
C uResources THTMLResources TXOMClass
M THTMLResources Store 1 none
M THTMLResources FindResource 1 object:THTMLResource
P THTMLResources Items object:THTMLResource rw 1
# uCaptions
C uCaptions TPositionedObject TXOMObject
M TPositionedObject AfterConstruction 0 none
C uCaptions TImageCaption TPositionedObject
M TImageCaption AfterConstruction 0 none
M TImageCaption BeforeDestruction 0 none
M TImageCaption AddCaption 1 none
M TImageCaption ApplyTo 1 none
P TImageCaption Description variant ro 0
C uCaptions TImageCaptions TXOMClass
P TImageCaptions Items object:TImageCaption rw 1
C uCaptions TImageCaptionModel TXOMModel
M TImageCaptionModel AfterConstruction 0 none
M TImageCaptionModel BeforeDestruction 0 none
G uCaptions bsRounded bsRectangle bsEllipse bsNone
G uCaptions olUpperLeft olLowerLeft olUpperRight olLowerRight olCentered olUpperCentered olLowerCentered
# uEffectProcessor
T uEffectProcessor TCatalog TXOMModel
C uEffectProcessor TEffectProcessor TObject
M TEffectProcessor Create 2 object:TEffectProcessor ^
M TEffectProcessor AfterConstruction 0 none
M TEffectProcessor BeforeDestruction 0 none
M TEffectProcessor Reset 0 none
M TEffectProcessor FindAvgImageColor 1 enumeration
M TEffectProcessor EffectSaveCheck 2 integer
M TEffectProcessor EffectSave 3 none
M TEffectProcessor EffectUndo 2 none
M TEffectProcessor EffectRedo 1 none
M TEffectProcessor EffectBrightness 2 none
M TEffectProcessor EffectContrast 2 none
M TEffectProcessor EffectGamma 2 none
M TEffectProcessor EffectLighten 2 none
M TEffectProcessor EffectFillFlash 2 none
M TEffectProcessor EffectAutoColorCorrection 4 none
M TEffectProcessor EffectDarkenBackground 2 none
M TEffectProcessor EffectEnrichShadow 2 none
M TEffectProcessor EffectHighKey 2 none
M TEffectProcessor EffectGlamour 2 none
M TEffectProcessor EffectEnhContrast 1 none
M TEffectProcessor EffectRotate 4 none
M TEffectProcessor EffectFlip 3 none
M TEffectProcessor EffectCrop 2 none
M TEffectProcessor EffectResize 2 none
M TEffectProcessor EffectCanvasSize 7 none
M TEffectProcessor EffectBlend 5 none
M TEffectProcessor EffectSharpen 2 none
M TEffectProcessor EffectDynamicSharpen 2 none
M TEffectProcessor EffectSmooth 2 none
M TEffectProcessor EffectGaussianBlur 4 none
M TEffectProcessor EffectGray 2 none
M TEffectProcessor EffectMono 2 none
M TEffectProcessor EffectSepia 2 none
M TEffectProcessor EffectColorCorrection 2 none
M TEffectProcessor EffectICSColors 5 none *2,3
M TEffectProcessor EffectFrame 3 none
M TEffectProcessor EffectCaption 2 none
M TEffectProcessor EffectCaptions 3 none
M TEffectProcessor EffectWatermarks 2 none
M TEffectProcessor EffectDenoise 2 none
M TEffectProcessor EffectAddNoise 2 none
M TEffectProcessor EffectFilmGrain 2 none
M TEffectProcessor EffectRedEye 3 none *2
M TEffectProcessor EffectCropToRatio 4 none
M TEffectProcessor EffectSaturate 2 none
M TEffectProcessor EffectAutoFix 1 none
M TEffectProcessor EffectEmboss 1 none
M TEffectProcessor EffectPolarize 2 none
M TEffectProcessor EffectPolarizeAdv 2 none
M TEffectProcessor EffectNegative 1 none
M TEffectProcessor EffectAntiAlias 1 none
M TEffectProcessor EffectAutoLevels 3 none
M TEffectProcessor EffectDynamicRange 6 none
M TEffectProcessor EffectMask 2 none
M TEffectProcessor CommandRename 2 none
M TEffectProcessor CommandRedate 2 none
M TEffectProcessor CommandConvert 2 none
M TEffectProcessor CommandProperties 5 none
M TEffectProcessor CommandImportXMP 2 none
M TEffectProcessor CommandRemoveExif 1 none
M TEffectProcessor CommandSave 3 none
M TEffectProcessor CommandLoad 3 none
M TEffectProcessor AddUndoGraphic 2 none
M TEffectProcessor RatioRect 4 variant
P TEffectProcessor UseUndo variant rw 0
P TEffectProcessor CanUndo variant ro 0
P TEffectProcessor CanRedo variant ro 0
P TEffectProcessor UndoHint variant ro 0
P TEffectProcessor RedoHint variant ro 0
P TEffectProcessor Model object:TImageModel rw 0
P TEffectProcessor Catalog object:TCatalog rw 0
P TEffectProcessor Options object:TOptions ro 0
C uEffectProcessor TBatchEffectProcessor TXOMModel
M TBatchEffectProcessor Create 1 object:TBatchEffectProcessor ^
M TBatchEffectProcessor Destroy 0 none
M TBatchEffectProcessor AfterConstruction 0 none
M TBatchEffectProcessor BeforeDestruction 0 none
M TBatchEffectProcessor Apply 2 none
M TBatchEffectProcessor Save 2 none
M TBatchEffectProcessor Load 2 none
M TBatchEffectProcessor Reset 0 none
P TBatchEffectProcessor ErrorLog object:TStringList rw 0
P TBatchEffectProcessor Catalog object:TCatalog rw 0
P TBatchEffectProcessor Canceled variant rw 0
P TBatchEffectProcessor ProgressDialog object:TdlgProgress rw 0
U uEffectProcessor ResizeSettings object:TResizeSettings rw
K uEffectProcessor UndoExtension s.tif
# uFileOperation
R uFileOperation kvCopyFile 3 variant
R uFileOperation kvDeleteFile 3 variant
R uFileOperation kvRenameFile 2 variant
R uFileOperation kvRenameFolder 2 variant
R uFileOperation kvMoveFile 3 variant
R uFileOperation kvCopyFolder 2 variant
R uFileOperation kvMoveFolder 2 variant
R uFileOperation kvDeleteFolder 1 variant
R uFileOperation kvAddtoDocMenu 1 none
R uFileOperation kvNotifyCreateFile 1 none
R uFileOperation kvNotifyUpdateFile 1 none
)TABLE";
