// The registration tables of the metadata libraries ("ukvTif", "uXMP", "uMacroParser",
// "uMacroParamEditorHandler"), transcribed by hand; the line forms are those of RegistrationTable.h.
#pragma once

// Holds the expected script registration of the metadata libraries as one text, which the
// registration test compares both ways with what the scripter really offers. A line lists a class,
// method, property, routine, variable or constant under the library heading it follows. The test
// also cuts the text at the headings and counts line tags that follow a line break, so heading
// text, heading order and the tag in column one all matter. Argument counts include optional ones:
// TTif.Load stands with 2 though scripts call it with none. A trailing star lists zero-based
// by-reference positions, as in KVParseVars, whose two lists are positions 1 and 2.
inline const char* const MetadataLibrariesTable = R"TABLE(
# ukvTif
C ukvTif TJpgMarker TXOMObject
M TJpgMarker AfterConstruction 0 none
M TJpgMarker BeforeDestruction 0 none
M TJpgMarker Assign 1 none
M TJpgMarker SaveToStream 1 none
P TJpgMarker Data object:TMemoryStream rw 0
C ukvTif TJpgMarkers TXOMClass
M TJpgMarkers ParseFromStream 2 integer
M TJpgMarkers SaveToStream 1 none
M TJpgMarkers FindMarker 1 object:TJpgMarker
P TJpgMarkers Items object:TJpgMarker rw 1
C ukvTif TIPTCResource TXOMObject
M TIPTCResource AfterConstruction 0 none
M TIPTCResource BeforeDestruction 0 none
M TIPTCResource Assign 1 none
M TIPTCResource ParseToIFD 2 none
M TIPTCResource ParseFromIFD 2 none
M TIPTCResource SaveToStream 2 none
M TIPTCResource AddRawString 3 none
P TIPTCResource Data object:TMemoryStream ro 0
C ukvTif TIPTCResources TXOMClass
M TIPTCResources ParseFromStream 2 none
M TIPTCResources SaveToStream 2 none
M TIPTCResources FindResource 1 object:TIPTCResource
P TIPTCResources Items object:TIPTCResource rw 1
C ukvTif TTifTag TXOMObject
M TTifTag AfterConstruction 0 none
M TTifTag BeforeDestruction 0 none
M TTifTag ParseFromStream 3 variant
M TTifTag SaveToStream 2 none
M TTifTag Assign 1 none
M TTifTag IsExif 0 variant
M TTifTag IsExifInter 0 variant
M TTifTag IsExifMarkerNotes 0 variant
M TTifTag IsIPTC 0 variant
P TTifTag Value variant rw 0
P TTifTag Data object:TMemoryStream rw 0
P TTifTag DataOffset integer ro 0
P TTifTag DataSource variant ro 0
C ukvTif TTifTags TXOMClass
M TTifTags SaveToStream 2 none
M TTifTags SaveDataToStream 4 none
P TTifTags Items object:TTifTag rw 1
C ukvTif TTifIFD TXOMObject
M TTifIFD AfterConstruction 0 none
M TTifIFD BeforeDestruction 0 none
M TTifIFD Assign 1 none
M TTifIFD SaveToStream 7 none *1,2
M TTifIFD ParseFromStream 3 integer
M TTifIFD FindTag 1 object:TTifTag
M TTifIFD FindValue 1 object:TTifTag
P TTifIFD ThumbStream object:TMemoryStream ro 0
P TTifIFD TifStripData object:TTifTags rw 0
C ukvTif TTifIFDs TXOMClass
M TTifIFDs FindTag 1 object:TTifTag
P TTifIFDs Items object:TTifIFD rw 1
C ukvTif TTif TXOMObject
M TTif AfterConstruction 0 none
M TTif BeforeDestruction 0 none
M TTif Load 2 none
M TTif Save 0 variant
M TTif SaveToStream 3 none
M TTif SaveTifHeaderToStream 2 none
M TTif SaveTagsToStream 4 none
M TTif UpdateTags 0 variant
M TTif SaveToFile 1 none
M TTif LoadFromFile 1 none
M TTif WriteToFile 1 variant
M TTif WriteGraphicFile 5 variant
M TTif Reset 0 none
M TTif FindTag 2 object:TTifTag
M TTif FindValue 1 object:TTifTag
M TTif FindExifValue 1 object:TTifTag
M TTif FindIPTCValue 1 object:TTifTag
M TTif HasMetaData 0 variant
M TTif HasExif 0 variant
M TTif HasExifThumb 0 variant
M TTif HasIPTC 0 variant
M TTif HasXMP 0 variant
M TTif RemoveTag 2 variant
M TTif RemoveExif 0 variant
M TTif RemoveIptc 0 variant
M TTif RemoveXMP 0 variant
M TTif RemoveThumbnail 0 variant
M TTif CameraMake 0 variant
M TTif CameraModel 0 variant
M TTif PhotoDate 0 variant
M TTif PhotoExifDate 0 variant
M TTif Dimensions 0 variant
M TTif ISOValue 0 variant
M TTif LensInformation 0 variant
M TTif ExposureTime 0 variant
M TTif TagValue 2 variant
M TTif TagValueRaw 2 variant
M TTif TagValueByName 2 variant
M TTif ShortExifString 2 variant
M TTif LongExifString 0 variant
M TTif DumpExif 2 none
M TTif SyncToTif 1 none
M TTif HasEmbeddedColorProfile 0 variant
M TTif UpdateEmbeddedColorProfile 1 none
M TTif ExtractEmbeddedColorProfile 1 none
M TTif RemoveEmbeddedColorProfile 0 none
P TTif ThumbStream object:TMemoryStream ro 0
P TTif LargestThumbStream object:TMemoryStream ro 0
P TTif DataSizeLimit integer rw 0
C ukvTif TTifs TXOMClass
M TTifs FindFileName 1 object:TTif
P TTifs Items object:TTif rw 1
C ukvTif TTifModel TXOMModel
M TTifModel AfterConstruction 0 none
M TTifModel BeforeDestruction 0 none
R ukvTif ExifDateToDateTime 1 variant
R ukvTif JPGSaveMaxSize 4 variant
G ukvTif jaJfifApp jaJfxxApp jaExifApp jaXmpApp jaIccApp jaMetaApp jaPictureApp jaDuckyApp jaIptcApp jaAdobeApp jaCommentApp
G ukvTif tboUnknown tboIntel tboMotorola
G ukvTif tdfUnknown tdfUnsignedByte tdfAsciiString tdfUnsignedShort tdfUnsignedLong tdfUnsignedRational tdfSignedByte tdfUndefined tdfSignedShort tdfSignedLong tdfSignedRational tdfSingleFloat tdfDoubleFloat
G ukvTif itBase itExif itIPTC itInterExif itGps itMakerNotes
K ukvTif cExifTag i34665
K ukvTif cIptcTag i33723
K ukvTif cICCTag i34675
K ukvTif cXMPTag i700
# uXMP
C uXMP TMetaSchemaItem TXOMObject
M TMetaSchemaItem AfterConstruction 0 none
P TMetaSchemaItem MappedParam object:TMacroParam rw 0
P TMetaSchemaItem Param object:TMacroParam rw 0
C uXMP TMetaSchemaItems TXOMClass
P TMetaSchemaItems Items object:TMetaSchemaItem rw 1
C uXMP TMetaSchemaGroup TXOMObject
M TMetaSchemaGroup AfterConstruction 0 none
M TMetaSchemaGroup BeforeDestruction 0 none
C uXMP TMetaSchemaGroups TXOMClass
P TMetaSchemaGroups Items object:TMetaSchemaGroup rw 1
C uXMP TMetaSchemaModel TXOMModel
M TMetaSchemaModel AfterConstruction 0 none
M TMetaSchemaModel BeforeDestruction 0 none
M TMetaSchemaModel Initialize 0 none
C uXMP TXMP TObject
M TXMP Create 1 object:TXMP ^
M TXMP AfterConstruction 0 none
M TXMP BeforeDestruction 0 none
M TXMP InitializeFromTif 4 none
M TXMP AddPropertyToDesign 1 object:TMacroParam
M TXMP AddParamToDesign 2 object:TMacroParam
M TXMP Load 3 variant
M TXMP Save 3 variant
M TXMP LoadFromImage 2 variant
M TXMP SaveToImage 2 variant
M TXMP LoadFromFile 1 variant
M TXMP SaveToFile 1 variant
M TXMP SaveToStrings 1 none
M TXMP LoadFromStrings 1 none
M TXMP ImportFromFile 2 variant
M TXMP ImportFromStrings 2 variant
M TXMP ImportFromXMP 2 variant
M TXMP ImportMeta 4 none
M TXMP ImportParams 4 none
M TXMP QuickSetProperty 3 object:TMacroParam
M TXMP QuickGetProperty 2 variant
M TXMP FindProperty 3 object:TMacroParam
M TXMP FindModelProperty 2 object:TMacroParam
M TXMP FindDesignProperty 2 object:TMacroParam
M TXMP Reset 0 none
P TXMP XMPDesign object:TMacroParamModel rw 0
P TXMP XMLDocument object:TXMLDocument ro 0
P TXMP HasXMP variant ro 0
# The XML document TXMP.XMLDocument holds, which a designed form's "TXMLDocument" component also offers.
C uXMP TXMLDocument TPersistent
M TXMLDocument LoadFromFile 1 none
M TXMLDocument SaveToFile 1 none
P TXMLDocument FileName variant rw 0
R uXMP InitializeXMPModel 1 none
U uXMP MetaSchemaModelFile variant rw
U uXMP MetaSchemaEditFile variant rw
U uXMP MetaSchemaDetailFile variant rw
U uXMP XMPModel object:TMacroParamModel rw
# uMacroParser
C uMacroParser TMacroParamEditorFrame TForm
M TMacroParamEditorFrame AfterConstruction 0 none
M TMacroParamEditorFrame RefreshContent 0 none
P TMacroParamEditorFrame Param object:TMacroParam rw 0
C uMacroParser TMacroParamFunction TXOMObject
M TMacroParamFunction AfterConstruction 0 none
M TMacroParamFunction BeforeDestruction 0 none
M TMacroParamFunction Execute 2 variant
P TMacroParamFunction CaptionText variant ro 0
P TMacroParamFunction ParameterText variant ro 0
C uMacroParser TMacroParamFunctions TXOMClass
M TMacroParamFunctions Execute 2 variant
M TMacroParamFunctions AddFunction 1 object:TMacroParamFunction
P TMacroParamFunctions Items object:TMacroParamFunction rw 1
C uMacroParser TMacroParamValue TXOMObject
C uMacroParser TMacroParamValues TXOMClass
P TMacroParamValues Items object:TMacroParamValue rw 1
C uMacroParser TMacroParam TXOMObject
M TMacroParam AfterConstruction 0 none
M TMacroParam BeforeDestruction 0 none
M TMacroParam CleanAssignParam 1 none
M TMacroParam NoValueAssignParam 1 none
M TMacroParam AssignContent 1 none
M TMacroParam InitializeWithDateTimeVars 2 none
M TMacroParam InitializeWithExifVars 2 none
M TMacroParam InitializeWithIPTCVars 2 none
M TMacroParam InitializeWithXMPVars 2 none
M TMacroParam InitializeWithLanguageQualifier 0 none
M TMacroParam ParseToValue 2 none
M TMacroParam AddCustomParam 6 object:TMacroParam
M TMacroParam AddArrayElement 1 object:TMacroParam
M TMacroParam AddValidValue 5 object:TMacroParam
M TMacroParam AddQualifier 6 object:TMacroParam
P TMacroParam CaptionText variant ro 0
P TMacroParam StrContent variant ro 0
P TMacroParam DataStrContent variant ro 0
P TMacroParam ParentParam object:TMacroParam ro 0
C uMacroParser TMacroParams TXOMClass
M TMacroParams AfterConstruction 0 none
M TMacroParams ParamString 0 variant
M TMacroParams FindCommand 2 object:TMacroParam
M TMacroParams FindContent 2 object:TMacroParam
M TMacroParams FindQualifiedContent 2 object:TMacroParam
M TMacroParams FindID 2 object:TMacroParam
M TMacroParams FindTag 2 object:TMacroParam
M TMacroParams ENumTaggedParams 1 variant
M TMacroParams AddParam 7 object:TMacroParam
M TMacroParams AddCondition 9 object:TMacroParam
M TMacroParams CommaText 0 variant
M TMacroParams CommaList 0 variant
M TMacroParams Parse 2 variant
P TMacroParams Items object:TMacroParam rw 1
P TMacroParams Parent object:TMacroParam ro 0
C uMacroParser TMacroParamModel TXOMModel
M TMacroParamModel AfterConstruction 0 none
M TMacroParamModel BeforeDestruction 0 none
M TMacroParamModel FindCommand 2 object:TMacroParam
M TMacroParamModel FindIdCommand 3 object:TMacroParam
M TMacroParamModel FindContent 2 object:TMacroParam
M TMacroParamModel FindID 2 object:TMacroParam
M TMacroParamModel FindTag 2 object:TMacroParam
M TMacroParamModel ENumTaggedParams 2 variant
M TMacroParamModel Sort 0 none
C uMacroParser TMacroParser TObject
# Create makes the (stateless) object a script calls the expander's routines on.
M TMacroParser Create 0 object:TMacroParser ^
M TMacroParser InitBaseVars 3 none
M TMacroParser InitImageVars 5 none
M TMacroParser FormatAsHTML 1 variant
M TMacroParser AddDateVarsAndValues 3 none
M TMacroParser RelativeHTMLPath 2 variant
M TMacroParser ParseResources 4 none *0
M TMacroParser ParseExifValues 2 none
M TMacroParser ParseExifMakerNoteValues 2 none
M TMacroParser ParseIPTCValues 2 none
M TMacroParser ParseXMPValues 2 none
M TMacroParser ParseSystemValues 1 none
M TMacroParser KVParseVars 3 variant *1,2
A TMacroParamEvent
R uMacroParser WidthFromDim 1 variant
R uMacroParser HeightFromDim 1 variant
R uMacroParser DefaultEditType 1 enumeration
R uMacroParser DateTimeToISODateString 1 variant
R uMacroParser ISODateStringToDateTime 1 variant
R uMacroParser FloatToISOFloatString 1 variant
R uMacroParser ISOFloatStringToFloat 1 variant
G uMacroParser ptNone ptGroup ptConstant ptVariable ptStructure ptSequence ptBag ptAlternative ptScript
G uMacroParser dtUnknown dtString dtInteger dtFloat dtDate dtDateTime dtTime dtBoolean
G uMacroParser etDefault etEdit etLabel etMemo etCommaText etURL etURI etComboBox etComboBoxText etSpin etFloatSpin etDate etTime etDateTime etPassword etRational etCheckBox
G uMacroParser ctPositive ctNegative
K uMacroParser HTMLCommentStr s<_delete>
K uMacroParser HTMLEndCommentStr s</_delete>
# uMacroParamEditorHandler
C uMacroParamEditorHandler TMacroParamEditorHandler TComponent
M TMacroParamEditorHandler AfterConstruction 0 none
M TMacroParamEditorHandler CreateEditor 1 none
M TMacroParamEditorHandler FocusFirstControl 1 variant
M TMacroParamEditorHandler Reset 0 none
M TMacroParamEditorHandler CommaTextToStrings 2 none
M TMacroParamEditorHandler StringsToCommaText 1 variant
R uMacroParamEditorHandler Register 0 none
U uMacroParamEditorHandler PublicEditor object:TMacroParamEditorHandler ro
)TABLE";
