// The catalogue library's registration table ("uCatalog"), transcribed by hand; the line forms are those of
// RegistrationTable.h.
#pragma once

// One raw string lists what the library must register, one entry per line, and the test compares
// it with a live scripter in both directions. A letter opens each entry: C a class with its
// parent, M a method with its argument count and result, P a property, R a routine, U a variable,
// G an enumeration's names in order, K a constant. A star gives zero-based by-reference positions,
// so "*0,1" on CleanUp marks both arguments. The test also counts lines by their prefix after a
// line break, so an entry must start its line and keep single spaces.
inline const char* const CatalogueLibraryTable = R"TABLE(
C uCatalog TRatingObject TXOMObject
M TRatingObject Create 2 object:TRatingObject ^
C uCatalog TBaseCatalogItem TXOMObject
C uCatalog TBaseCatalogItems TXOMClass
C uCatalog TCatalogItemProp TBaseCatalogItem
M TCatalogItemProp Create 1 object:TCatalogItemProp ^
M TCatalogItemProp Destroy 0 none
M TCatalogItemProp AfterConstruction 0 none
M TCatalogItemProp BeforeDestruction 0 none
M TCatalogItemProp IsAutoProp 0 variant
P TCatalogItemProp PhotoCount integer rw 0
C uCatalog TCatalogItemProps TBaseCatalogItems
M TCatalogItemProps Destroy 0 none
M TCatalogItemProps FindPropByGUID 2 object:TCatalogItemProp
M TCatalogItemProps PropList 0 variant
P TCatalogItemProps Items object:TCatalogItemProp rw 1
P TCatalogItemProps DefaultType enumeration rw 0
P TCatalogItemProps Changed variant rw 0
P TCatalogItemProps Visible variant rw 0
C uCatalog TCatalogMedium TBaseCatalogItem
M TCatalogMedium AfterConstruction 0 none
C uCatalog TCatalogMediums TBaseCatalogItems
P TCatalogMediums Items object:TCatalogMedium rw 1
C uCatalog TCatalogItem TBaseCatalogItem
M TCatalogItem AfterConstruction 0 none
M TCatalogItem BeforeDestruction 0 none
M TCatalogItem Assign 1 none
M TCatalogItem ExifFileName 0 variant
M TCatalogItem XMPFileName 0 variant
M TCatalogItem CanUpdateExif 0 variant
M TCatalogItem UpdateFileInfo 0 none
M TCatalogItem PushToImage 2 none
M TCatalogItem PopFromImage 2 none
M TCatalogItem IsFileChanged 0 variant
M TCatalogItem HasThumb 0 variant
M TCatalogItem HasSmall 0 variant
M TCatalogItem DeleteThumb 0 variant
M TCatalogItem LoadThumb 0 variant
M TCatalogItem SaveThumbToFile 1 variant
M TCatalogItem SaveSmallToFile 2 variant
M TCatalogItem CreateThumb 1 variant
M TCatalogItem MediumLoaded 0 variant
M TCatalogItem IsJpeg 0 variant
P TCatalogItem ThumbStream object:TMemoryStream rw 0
P TCatalogItem ThumbFileName variant ro 0
P TCatalogItem SmallFileName variant ro 0
P TCatalogItem HotItem integer rw 0
C uCatalog TCatalogItems TBaseCatalogItems
M TCatalogItems EnumPhotosRating 4 none
M TCatalogItems CountRating 1 integer
M TCatalogItems PushToCollection 1 none
M TCatalogItems PopFromCollection 1 none
M TCatalogItems FindFileName 4 object:TCatalogItem
M TCatalogItems FindPlaceHolder 1 object:TCatalogItem
M TCatalogItems PopulateFileNames 1 none
P TCatalogItems Items object:TCatalogItem rw 1
# The catalogue: 171 methods and 6 properties. The medium key counts as its four values (file name, medium
# type, medium name, serial); progress sinks are not the script's.
C uCatalog TCatalog TXOMModel
M TCatalog AfterConstruction 0 none
M TCatalog BeforeDestruction 0 none
M TCatalog IsValidPathString 1 variant ^
M TCatalog ConvertFromFlatFile 0 none
M TCatalog EmptyCatalog 0 none
M TCatalog CloseCatalogDatabase 0 none
M TCatalog CatalogDatabaseFileName 1 none
M TCatalog CatalogAlterDatabase 0 none
M TCatalog CatalogFileName 0 variant
M TCatalog DoInitialize 0 none
M TCatalog DBVersion 0 integer
M TCatalog DBExecuteSQL 1 none
M TCatalog MustCatalog 1 variant
M TCatalog MustAutoCatalog 0 variant
M TCatalog ReorganizeCatalog 0 none
M TCatalog RenameThumbs 0 none
M TCatalog LockAutoThread 0 none
M TCatalog UnLockAutoThread 0 none
M TCatalog Load 2 none
M TCatalog ExportToCSV 1 none
M TCatalog ImportFromCSV 1 none
M TCatalog CompactAndRepairDatabase 0 none
M TCatalog FindPropByGUID 1 object:TCatalogItemProp
M TCatalog FindPropsByName 6 variant
M TCatalog PropsHasSubs 1 variant
M TCatalog ReadPropsFromDatabase 1 none
M TCatalog StorePropsToDatabase 1 none
M TCatalog AddPropToItems 2 none
M TCatalog CountPhotosForItems 2 integer
M TCatalog DeletePropFromItems 2 none
M TCatalog AddPropToItem 4 integer
M TCatalog AddPropToUser 3 variant
M TCatalog EnumDefinitionForItem 1 none
M TCatalog ItemHasProp 3 variant
M TCatalog FindPropForItem 4 variant
M TCatalog ItemPropsAsString 3 variant
M TCatalog RemovePropFromItem 4 variant
M TCatalog RemovePropFromUser 2 variant
M TCatalog IsItemPropped 1 variant
M TCatalog CopyItemLabels 2 variant
M TCatalog CopyImageLabels 2 variant
M TCatalog BuildNewPropNameForProp 2 none
M TCatalog PathNameForProp 2 variant
M TCatalog PropHasSubs 1 integer
M TCatalog PropIsChildOf 3 variant
M TCatalog PropIsParentOf 2 variant
M TCatalog PropParentGUID 1 variant
M TCatalog StorePropToDatabase 3 none
M TCatalog EnumParentGUIDsForProp 2 none
M TCatalog TopParentGUIDForProp 1 variant
M TCatalog CountPhotosForProp 1 integer
M TCatalog AddPropToProps 2 object:TCatalogItemProp
M TCatalog RemoveProp 5 none
M TCatalog ReadFolderIntoProp 5 none *2
M TCatalog DeleteTimeLine 0 none
M TCatalog EnumPropsForParent 3 none
M TCatalog EnumQuickProps 1 none
M TCatalog EnumProp 2 variant
M TCatalog EnumPropName 3 variant
M TCatalog EnumCategoryNamed 2 variant
M TCatalog EnumPropsForItem 4 none
M TCatalog EnumPropsForUser 3 none
M TCatalog EnumProps 1 variant
M TCatalog IsExistingPropName 3 variant
M TCatalog DeleteProp 1 none
M TCatalog EnumUnproppedLabel 1 variant
M TCatalog AutoStoreExifForItem 2 none
M TCatalog AutoStoreIPTCForItem 2 none
M TCatalog AutoStoreTimeLineForItem 1 none
M TCatalog AutoStoreExtensionsForItem 2 none
M TCatalog WriteItemToIPTC 1 variant
M TCatalog WriteItemToXMP 2 variant
M TCatalog SyncIPTC 0 none
M TCatalog ReadIPTCForItem 1 variant
M TCatalog ReadXMPForItem 1 variant
M TCatalog EnumIPTCTagsForItem 2 variant
M TCatalog WriteIPTCTagsForItem 2 variant
M TCatalog WriteXMPForItem 1 variant
M TCatalog WriteXMPTagsForItem 2 variant
M TCatalog WriteIPTCTagsToImage 1 variant
M TCatalog WriteXMPTagsToImage 1 variant
M TCatalog ReConstructFromIPTC 1 variant
M TCatalog ReConstructFromXMP 1 variant
M TCatalog ReConstructFromKeywords 3 none
M TCatalog ReConstructFromIPTCKeywords 2 none
M TCatalog ReConstructFromXMPKeywords 2 none
M TCatalog FindItemByGUID 2 variant
M TCatalog StoreItemToDataBase 2 variant
M TCatalog RemoveItemsFromTempList 1 none
M TCatalog StoreItemsToTempList 1 none
M TCatalog FindImage 3 variant
M TCatalog FindFileName 6 variant
M TCatalog FindFileQuick 3 variant
M TCatalog FindItemCombined 7 variant
M TCatalog UpdateFileName 5 variant
M TCatalog UpdateFileFolder 3 none *2
M TCatalog DeleteItem 2 variant
M TCatalog DeleteFileName 2 variant
M TCatalog DeleteFileItem 5 variant
M TCatalog DeleteFolder 1 variant
M TCatalog ItemHasType 2 variant
M TCatalog RenameFileName 5 variant
M TCatalog UpdateItemFromImageItem 2 none
M TCatalog CleanUp 2 none *0,1
M TCatalog AddVersionItem 2 integer
M TCatalog AddVersion 4 variant
M TCatalog AddVersionFile 3 variant
M TCatalog AddVersionForImage 3 variant
M TCatalog DeleteVersion 1 variant
M TCatalog ItemHasVersions 1 variant
M TCatalog ItemIsVersion 1 variant
M TCatalog ImageIsVersion 1 variant
M TCatalog ImageHasVersions 1 variant
M TCatalog UpdateVersionFromImage 2 variant
M TCatalog UpdateVersionFromItem 1 none
M TCatalog EnumVersionsForItem 2 variant
M TCatalog EnumVersionsForImage 2 variant
M TCatalog AskVersionNameForImage 1 variant
M TCatalog UpdateMainVersion 2 variant
M TCatalog EnumAllVersions 1 none
M TCatalog FindVersion 5 variant
M TCatalog FindVersionInMain 6 variant
M TCatalog FindVersionTypeInMain 3 variant
M TCatalog FindVersionTypeInMainImage 3 variant
M TCatalog FindVersionImage 2 variant
M TCatalog FindMainVersion 5 variant
M TCatalog EnumAllMedia 1 variant
M TCatalog EnumMediumItems 2 variant
M TCatalog AlternateNameForMedium 3 variant
M TCatalog UpdateMedium 1 none
M TCatalog RequestMedium 1 variant
M TCatalog RemoveRating 4 none
M TCatalog FindRatingFor 4 integer
M TCatalog EnumPhotosForItems 5 none
M TCatalog EnumPhotos 4 none
M TCatalog EnumPhotosForFolder 2 none
M TCatalog EnumPhotosRating 4 none
M TCatalog EnumPhotosProps 6 none
M TCatalog EnumPhotosRatings 5 none
M TCatalog EnumPhotosSearch 13 none
M TCatalog EnumPhotosSearchDesc 10 integer
M TCatalog EnumPhotosSearchXMP 5 none
M TCatalog EnumPhotosAll 4 none
M TCatalog EnumPhotosWithoutProp 2 none
M TCatalog CountPhotos 1 integer
M TCatalog CountRating 1 integer
M TCatalog EnumAllItems 2 none
M TCatalog ReadCatalogIntoCollection 7 none
M TCatalog AddCollection 1 variant
M TCatalog RemoveImagesInCollection 1 variant
M TCatalog UpdateCollectionDetails 1 none
M TCatalog EnumCollectionDetails 1 variant
M TCatalog StoreModelToDatabase 1 none
M TCatalog ReadModelFromDatabase 6 variant
M TCatalog DeleteModelFromDatabase 1 none
M TCatalog UpdateModelToDatabase 1 none
M TCatalog ReadGalleryFromDatabase 3 none
M TCatalog ReadCollectionFromDatabase 3 variant
M TCatalog EnumModels 3 none
M TCatalog EnumCollectionContent 5 variant
M TCatalog AddItemToCollection 3 none
M TCatalog RemoveItemFromCollection 2 none
M TCatalog UpdateCollectionItem 2 none
M TCatalog StoreCollection 5 none
M TCatalog DeleteCollection 1 none
M TCatalog EnumCollectionItem 3 variant
M TCatalog EnumHotItemForCollection 2 variant
M TCatalog StoreHotItemForCollection 2 variant
M TCatalog UpdateGalleryDetails 2 none
M TCatalog StoreGallery 3 none
M TCatalog DeleteGallery 1 none
P TCatalog CatUser object:TkvUser ro 0
P TCatalog ModelFileName variant rw 0
P TCatalog Loading variant rw 0
P TCatalog TotalImages integer ro 0
P TCatalog AutoCatalogGUID variant ro 0
P TCatalog UnProppedGUID variant ro 0
# The unit scope.
R uCatalog Register 0 none
U uCatalog ComputerGUID variant rw
U uCatalog SearchInclFileName variant rw
U uCatalog SearchExclFileName variant rw
U uCatalog SearchHavingFileName variant rw
U uCatalog ImportCamFileName variant rw
U uCatalog CatalogStoreMetaForOffline variant rw
G uCatalog crNone cr1Star cr2Stars cr3Stars cr4Stars cr5Stars
G uCatalog phtNone phtAlbumDisplay phtWebDisplay phtSlideDisplay phtEmail phtPrint
G uCatalog etCSV etACSII etXML
G uCatalog citOther citEntity citObject citPlaces citEvent citStyle citKeyWord citAuto
K uCatalog CatalogIPTCTag sSubRef
K uCatalog CatalogShortIPTCTag sKeywords
K uCatalog TimeLineGUID s{94CCF92D-D196-4D64-91CD-7B7335D92427}
K uCatalog ExifGUID s{A973A80C-84F9-4184-B83F-FE8B14ECC74D}
K uCatalog IPTCGUID s{EDA85459-A12F-4552-B240-1E113AB83032}
K uCatalog ExtensionsGUID s{F18B3DD2-A64B-487E-A4D7-DD99D0D5B1F8}
K uCatalog CatalogGUID s{C8D4D773-5E4C-4ED2-AAC0-A0A0D9284F23}
K uCatalog MainVersionsGUID s{4715FD4F-4500-40CC-A91D-ECCF1F0B76AC}
K uCatalog VersionThumbSize i100
)TABLE";
