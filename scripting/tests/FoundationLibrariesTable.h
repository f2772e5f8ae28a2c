// The foundation libraries' registration tables, transcribed by hand: one line per entry.
//   C <lib> <class> <parent>                  a class (types-only classes have no member lines)
//   M <class> <name> <args> <result> [^] [*i,j]   a method (^ class method, * by-reference indexes)
//   P <class> <name> <kind> <ro|rw|wo> <indexes>  a property
//   R <lib> <name> <args> <result> [*i,j]     a unit routine
//   U <lib> <name> <kind> <ro|rw>             a unit property
//   K <lib> <name> <value>                    a constant (i: integer, s: text, f: float)
//   G <lib> <name> <name> ...                 enumeration constants: 0, 1, 2 ... in the order given
//   A <event type>                            an event adapter (signatures are checked in the test)
// Results and kinds: none, integer, variant, enumeration, object:<class>.
#pragma once

// Holds, as one text, the expected registrations of the five libraries omPublic, XOM, PublicTypes,
// uPeriods and uPublic. The registration test hands it to ExpectRegistrationEqualsTable with a
// scripter, the five library names and a list of exceptions, and the comparison goes both ways: an
// entry registered but not written here fails, and so does a line here that nothing registers. A
// change to what a library registers therefore needs the matching line changed too, or the name
// added to the exceptions. Event adapters appear by name alone, since their signatures are
// compared separately in the test.
inline const char* const FoundationLibrariesTable = R"TABLE(
C omPublic THeapStatus TPersistent
R omPublic GetStartButton 0 integer
R omPublic GetDefaultBrowser 0 variant
R omPublic InternetConnected 0 variant
R omPublic GetOSUserName 0 variant
R omPublic WindowsTempDir 0 variant
R omPublic WindowsDir 0 variant
R omPublic WindowsSystemDir 0 variant
R omPublic WindowsMyPicturesDir 0 variant
R omPublic WindowsSendToDir 0 variant
R omPublic WindowsMyDocumentsDir 0 variant
R omPublic WindowsDesktopDir 0 variant
R omPublic GetApplicationCode 0 variant
R omPublic GetCompany 0 variant
R omPublic GetLocalMachineName 0 variant
R omPublic NewGUID 0 variant
R omPublic HTMLColorToColor 1 enumeration
R omPublic ColorInvert 1 enumeration
R omPublic ColorFromSysColor 1 enumeration
R omPublic SizeOfFile 1 integer
R omPublic LastDayOfMonth 1 integer
R omPublic WeekNumberOfDate 1 integer
R omPublic DateTimeToMs 1 integer
R omPublic ResetAngle 1 none
R omPublic Enable 1 none
R omPublic Disable 1 none
R omPublic SetApplicationCode 1 none
R omPublic SetCompany 1 none
R omPublic RegisterDLL 1 none
R omPublic UnregisterDLL 1 none
R omPublic BitmapToIcon 1 object:TIcon
R omPublic ForceForegroundWindow 1 variant
R omPublic ColorToHTMLColor 1 variant
R omPublic FileStamp 1 variant
R omPublic FileStampGMT 1 variant
R omPublic IsValidFileName 1 variant
R omPublic SafeTime 1 variant
R omPublic BeginOfWeek 1 variant
R omPublic EndOfWeek 1 variant
R omPublic BeginOfMonth 1 variant
R omPublic EndOfMonth 1 variant
R omPublic BeginOfYear 1 variant
R omPublic EndOfYear 1 variant
R omPublic GetLongFilename 1 variant
R omPublic MsToDateTime 1 variant
R omPublic LoadFileAsString 1 variant
R omPublic Val 1 variant
R omPublic Escape 1 variant
R omPublic UnEscape 1 variant
R omPublic FileMimeType 1 variant
R omPublic ReadLine 1 variant
R omPublic StrAsDate 1 variant
R omPublic RoundPercent 1 variant
R omPublic BuildValidFileName 1 variant
R omPublic ColorMinus 2 enumeration
R omPublic ColorAdd 2 enumeration
R omPublic ColorGray 2 enumeration
R omPublic TimeStringToMs 2 integer
R omPublic CompareInt 2 integer
R omPublic OpenHTTPAddress 2 integer
R omPublic ShellDoExecute 2 integer
R omPublic SetAngle 2 none
R omPublic RunApp 2 none
R omPublic SetState 2 none
R omPublic DeleteFromRegistry 2 none
R omPublic WriteLine 2 none
R omPublic BackupFile 2 none
R omPublic DateOfWeekNumber 2 variant
R omPublic Nvl 2 variant
R omPublic RemoveLeadingChars 2 variant
R omPublic SeekInFile 2 variant
R omPublic IsValidNumberString 2 variant
R omPublic Tokenize 3 integer
R omPublic RangedInteger 3 integer
R omPublic WrapText 3 none
R omPublic GetFileIcon 3 none
R omPublic WriteToRegistry 3 none
R omPublic SetMainMenuInToolbar 3 none
R omPublic MsToTimeString 3 variant
R omPublic ParseVars 3 variant *1,2
R omPublic ReadFromRegistry 3 variant
R omPublic FormatToProperCSV 3 variant
R omPublic GetSizeString 3 variant
R omPublic UniqueFileName 4 variant
R omPublic GetDurationString 4 variant
R omPublic GetDateTimeString 4 variant
R omPublic ShortStringStyle 4 variant
R omPublic AddLeadingChars 4 variant
R omPublic TextRotatedOut 5 none
R omPublic MsToTimeValues 5 none *1,2,3,4
R omPublic GetDuration 6 none *1,2,3,4,5
R omPublic FindStringInStream 6 variant *2
U omPublic CrLf variant ro
U omPublic CrLf2 variant ro
U omPublic heap object:THeapStatus ro
K omPublic gctMaximized i0
K omPublic gctAverage i1
K omPublic gctPartial i2
K omPublic gctNone i3

C XOM TOMModel TComponent
C XOM TOMProp TCollectionItem
C XOM TOMProps TCollection
C XOM TOMService TPersistent
C XOM TOMSettings TOMModel
C XOM ERIFailed Exception
C XOM TModelClass TXOMObject
C XOM EXOMError Exception
P EXOMError ErrorNumber integer rw 0
C XOM TXOMObject TCollectionItem
M TXOMObject CountRelations 0 integer
M TXOMObject AfterConstruction 0 none
M TXOMObject Destroy 0 none
M TXOMObject BeforeDestruction 0 none
M TXOMObject GetNewGUID 0 none
M TXOMObject RIExecute 0 none
M TXOMObject OMClass 0 object:TXOMClass
M TXOMObject AsString 0 variant
M TXOMObject Mark 0 variant
M TXOMObject UnMark 0 variant
M TXOMObject CountClasses 1 integer
M TXOMObject CleanAssign 1 none
M TXOMObject Assign 1 none
M TXOMObject AssignButGUID 1 none
M TXOMObject FromString 1 none
M TXOMObject GetProperty 1 object:TOMProp
M TXOMObject Create 1 object:TXOMObject ^
M TXOMObject RIDeleteState 1 variant *0
M TXOMObject RIUpdateState 1 variant *0
M TXOMObject RIState 1 variant *0
M TXOMObject BaseAssign 2 none
M TXOMObject ReadProperties 2 none
M TXOMObject MoveTo 2 object:TXOMObject
M TXOMObject CopyTo 2 object:TXOMObject
M TXOMObject HideTo 2 object:TXOMObject
M TXOMObject Validate 3 variant *1
P TXOMObject Original object:TXOMObject rw 0
P TXOMObject Source object:TXOMObject ro 0
P TXOMObject Target object:TXOMObject ro 0
P TXOMObject Target2 object:TXOMObject ro 0
P TXOMObject PropCount integer ro 0
P TXOMObject Props object:TOMProp rw 1
P TXOMObject Prop object:TOMProp ro 1
P TXOMObject EntryString variant ro 0
P TXOMObject SourceEntryString variant ro 0
P TXOMObject TargetEntryString variant ro 0
P TXOMObject StateIndex integer rw 0
P TXOMObject IsUpdated variant ro 0
C XOM TXOMClass TCollection
M TXOMClass CountMarked 0 integer
M TXOMClass CountUnMarked 0 integer
M TXOMClass AfterConstruction 0 none
M TXOMClass BeforeDestruction 0 none
M TXOMClass Destroy 0 none
M TXOMClass LockList 0 none
M TXOMClass UnLockList 0 none
M TXOMClass MarkAll 0 none
M TXOMClass UnMarkAll 0 none
M TXOMClass Clear 0 none
M TXOMClass OMModel 0 object:TXOMModel
M TXOMClass Add 0 object:TXOMObject
M TXOMClass MaxReached 0 variant
M TXOMClass Mark 0 variant
M TXOMClass UnMark 0 variant
M TXOMClass DeleteObject 1 none
M TXOMClass Assign 1 none
M TXOMClass RemoveDuplicates 1 none
M TXOMClass AddNotifiers 1 none
M TXOMClass GetProperty 1 object:TOMProp
M TXOMClass Exchange 2 none
M TXOMClass ReadProperties 2 none *0
M TXOMClass AddPropDefinition 2 object:TOMProp
M TXOMClass Find 4 object:TXOMObject
M TXOMClass Notify 6 none
P TXOMClass Items object:TXOMObject rw 1
P TXOMClass Visible variant rw 0
P TXOMClass Copyable variant rw 0
P TXOMClass Marked variant rw 0
P TXOMClass Filtered variant rw 0
P TXOMClass Destroying variant rw 0
P TXOMClass UseNotification variant rw 0
P TXOMClass StateIndex integer rw 0
P TXOMClass Max integer rw 0
P TXOMClass PropCount integer ro 0
P TXOMClass Props object:TOMProp rw 1
P TXOMClass EntryString variant ro 0
P TXOMClass FilterObject object:TOMFilter rw 0
P TXOMClass Relations object:TModelRelations ro 0
P TXOMClass First object:TXOMObject ro 0
P TXOMClass Last object:TXOMObject ro 0
P TXOMClass Next object:TXOMObject ro 0
P TXOMClass Previous object:TXOMObject ro 0
C XOM TXOMRelation TXOMClass
M TXOMRelation Destroy 0 none
M TXOMRelation IsDefined 0 variant
M TXOMRelation DeleteDefined 3 none
M TXOMRelation FindDefined 3 object:TXOMObject
M TXOMRelation Define 4 none
P TXOMRelation Source object:TXOMClass ro 0
P TXOMRelation Target object:TXOMClass ro 0
P TXOMRelation Target2 object:TXOMClass ro 0
P TXOMRelation SourceToTargetName variant rw 0
P TXOMRelation TargetToSourceName variant rw 0
C XOM TModelClasses TXOMClass
M TModelClasses ClearAll 0 none
M TModelClasses ResetAll 1 none
M TModelClasses SetDestroying 1 none
M TModelClasses FindClass 1 object:TModelClass
P TModelClasses Items object:TModelClass rw 1
C XOM TModelRelation TXOMObject
M TModelRelation Assign 1 none
M TModelRelation GetSourceTargetName 1 variant
C XOM TModelRelations TXOMClass
M TModelRelations FindRelation 3 object:TModelRelation
P TModelRelations Items object:TModelRelation rw 1
C XOM TXOMModel TOMModel
M TXOMModel BeforeDestruction 0 none
M TXOMModel Destroy 0 none
M TXOMModel Clear 0 none
M TXOMModel Reset 0 none
M TXOMModel FindRegisteredClass 1 object:TXOMClass
M TXOMModel Create 1 object:TXOMModel ^
M TXOMModel Save 2 none
M TXOMModel Load 2 none
M TXOMModel ToStream 2 none
M TXOMModel FromStream 2 none
M TXOMModel AddPropDefinition 2 object:TOMProp
M TXOMModel FindRegisteredRelations 3 none
P TXOMModel StateIndex integer rw 0
P TXOMModel RegisteredClasses object:TModelClasses ro 0
P TXOMModel RegisteredRelations object:TModelRelations ro 0
P TXOMModel UseNotification variant rw 0
C XOM TXOMNotifier TXOMObject
M TXOMNotifier AfterConstruction 0 none
C XOM TXOMNotifiers TXOMClass
M TXOMNotifiers Destroy 0 none
M TXOMNotifiers Exists 1 variant
M TXOMNotifiers DoNotify 6 none
P TXOMNotifiers Items object:TXOMNotifier rw 1
C XOM TXOMNotifyThread -
M TXOMNotifyThread AfterConstruction 0 none
M TXOMNotifyThread BeforeDestruction 0 none
M TXOMNotifyThread RemoveObject 1 none
M TXOMNotifyThread AddNotifiers 5 none
U XOM OMService object:TOMService ro
K XOM coUseFiltering i0
K XOM coUseRelationships i1
K XOM coUseNotification i2
A TObjectValidator

C PublicTypes TModelStream TObject
C PublicTypes TAudioStream TObject
G PublicTypes omCreated omInserted omUpdated omDeleted
G PublicTypes stOracle
G PublicTypes pHigh pMedium pLow
G PublicTypes dtSystem dtDataIn dtData dtDataOut dtPendingIn dtTemporary dtEmpty
G PublicTypes stpModel stpMemory stpString stpFile stpAudio stpVideo stpTag stpUndefined1 stpUndefined2 stpUndefined3 stpUndefined4 stpUndefined5 stpSecure
G PublicTypes dsPreStart dsStart dsProgress dsFinish dsPostFinish
G PublicTypes sDevelop sTest sDeploy
G PublicTypes bClient bRemoteClient bRemoteUS bUserServer
G PublicTypes pcNone pcInitMessages pcInitClientMessages pcClientStarted pcClientStopped pcClientError pcServerStarted pcServerStopped pcServerClientStarted pcServerClientStopped pcServerClientUnknown pcServerError pcPlugInRegistered pcPlugInUnRegistered
G PublicTypes dpYears dpMonths dpDays dpHours dpMinutes dpSeconds dpMilliSeconds
G PublicTypes dtUnknown dtAny dtString dtInteger dtBoolInt dtFloat dtDate dtDateTime dtTime dtDuration dtSet dtClass dtChar dtRecord dtArray dtEnum dtMethod dtPassword dtVariant dtInterface dtStringList dtBoolean dtColor dtXObject dtXDynaObject dtXLookupObject dtXClass
G PublicTypes xoInsert xoDelete xoValidated xoUpdate xopValidated xoDbBeforeStore xoDbAfterStore xcDbBeforeStore xcDbAfterStore xcDbBeforeLoad xcDbAfterLoad xcFree xuUdf1 xuUdf2 xuUdf3 xuUdf4 xuUdf5
G PublicTypes rtSource rtTarget rtTarget2
G PublicTypes riParentUpdateRestrict riParentDeleteRestrict riParentDeleteCascade
G PublicTypes ftBeginning ftPart ftEnding
G PublicTypes stAscending stDescending
G PublicTypes soCaseSensitive
G PublicTypes pctTime pctDate
G PublicTypes fcEquals fcSmallerThen fcSmallerEqualTo fcGreaterThen fcGreaterEqualTo
G PublicTypes ssChoose ssBytes ssKiloBytes ssMegaBytes ssGigaBytes
K PublicTypes clOrange i33023
K PublicTypes infinity i2147483647
K PublicTypes roundingError f0.000000001
K PublicTypes PlanInName sPlan In
K PublicTypes PlanOutName sPlan Out
K PublicTypes RealInName sReal In
K PublicTypes RealOutName sReal Out
K PublicTypes mrcHandled i0
K PublicTypes mrtHandled sMessage handled
K PublicTypes mrcNotHandled i-1
K PublicTypes mrtNotHandled sMessage not handled
K PublicTypes mrcUnknownUser i204
K PublicTypes mrtUnknownUser sUnknown user
K PublicTypes mrcUserAllreadyLoggedIn i205
K PublicTypes mrtUserAllreadyLoggedIn sUser allready logged in
K PublicTypes mrcUserNotLoggedIn i206
K PublicTypes mrtUserNotLoggedIn sUser not logged in
K PublicTypes mrcUserAllreadyRegistered i208
K PublicTypes mrtUserAllreadyRegistered sUser allready registered
A TCallback
A TNotifyCallBack
A TXOMNotifyEvent
A TRIEvent
A TPublishedMethod
A TClassEvent
A TObjectEvent

C uPeriods TPeriod TXOMObject
M TPeriod AfterConstruction 0 none
M TPeriod Format 0 none
M TPeriod Delta 0 variant
M TPeriod Shift 1 none
M TPeriod GetDeltaInPeriod 1 variant
M TPeriod ContainsMoment 1 variant
M TPeriod Overlaps 1 variant
M TPeriod Minus 2 none
M TPeriod MinusPeriods 2 none
M TPeriod RangeString 2 variant
M TPeriod GetPeriodInPeriod 3 variant
M TPeriod GetPeriodsInPeriods 3 variant
P TPeriod FullEntryString variant ro 0
P TPeriod __FromMinus variant ro 0
C uPeriods TPeriods TXOMClass
M TPeriods CountDays 0 integer
M TPeriods AfterConstruction 0 none
M TPeriods MeltOverlap 0 none
M TPeriods SplitOverlap 0 none
M TPeriods GetDeltaSum 0 variant
M TPeriods GetDataSum 0 variant
M TPeriods CountOnDate 1 integer
M TPeriods Minus 1 none
M TPeriods GetGaps 1 none
M TPeriods SpreadPeriod 1 none
M TPeriods Cleanup 1 none
M TPeriods CleanupWithData 1 none
M TPeriods GetDeltaSumForPeriod 1 variant
M TPeriods SpreadDuration 1 variant
M TPeriods PeriodsString 1 variant
M TPeriods GetPeriodsInPeriod 2 none
P TPeriods Items object:TPeriod rw 1
P TPeriods DeltaSum variant ro 0

C uPublic TLVHotSpot TObject
M TLVHotSpot AfterConstruction 0 none
C uPublic TLVHotSpots TObject
C uPublic TCollectionListView TObject
M TCollectionListView AfterConstruction 0 none
M TCollectionListView BeforeDestruction 0 none
M TCollectionListView RefreshContent 0 none
M TCollectionListView IsInHotSpot 1 variant
M TCollectionListView FindHotSpot 1 object:TLVHotSpot
M TCollectionListView GetItemAtPoint 1 object:TListItem
M TCollectionListView IconSpacing 2 none
P TCollectionListView HotSpots object:TLVHotSpots rw 0
P TCollectionListView IsScrolling variant ro 0
P TCollectionListView Drawing variant ro 0
P TCollectionListView VisibleCount integer ro 0
R uPublic Register 0 none
R uPublic EnumSubDirs 4 none *2
R uPublic SearchFolder 6 variant *3
R uPublic FileVersion 0 variant
R uPublic ShowSplash 1 none
R uPublic SplashIsVisible 0 variant
R uPublic AskOnce 4 integer
R uPublic SayOnce 2 variant
R uPublic GetVolumeInformation 2 variant *1
R uPublic LoadResourceStream 3 none
R uPublic LoadResourceString 2 variant
R uPublic ReadLanguage 0 none
R uPublic ReadProxySettingsFromWindows 5 none *0,1,2,3,4
R uPublic SelectFolder 5 variant *3
R uPublic ReadSupportedExtentions 0 none
R uPublic GetMediumType 1 enumeration
R uPublic FindDriveInMediaCache 3 variant *1,2
R uPublic FindSerialInMediaCache 4 variant *1,2,3
R uPublic AddDriveToMediaCache 3 integer
R uPublic ClearMediaCache 0 none
R uPublic EnumSampleGraphic 1 none
U uPublic InitCritical object:TCriticalSection ro
U uPublic SupportedExtentions object:TStringList rw
U uPublic ResourceFileBitmap object:TBitmap rw
U uPublic FolderBitmap object:TBitmap rw
U uPublic FolderUpBitmap object:TBitmap rw
U uPublic SelectedBitmap object:TBitmap rw
U uPublic UnSelectedBitmap object:TBitmap rw
U uPublic CatalogBitmap object:TBitmap rw
U uPublic MenuBumpBitmap object:TBitmap rw
U uPublic PenBitmap object:TBitmap rw
U uPublic RatingStar0 object:TBitmap rw
U uPublic RatingStar1 object:TBitmap rw
U uPublic RatingStar2 object:TBitmap rw
U uPublic RatingStar3 object:TBitmap rw
U uPublic RatingStar4 object:TBitmap rw
U uPublic RatingStar5 object:TBitmap rw
U uPublic LockBitmap object:TBitmap rw
U uPublic CheckBitmap object:TBitmap rw
U uPublic SpeakerBitmap object:TBitmap rw
U uPublic PreviewBitmap object:TBitmap rw
U uPublic VersionBitmap object:TBitmap rw
U uPublic OfflineBitmap object:TBitmap rw
U uPublic OnlineBitmap object:TBitmap rw
U uPublic CatalogThumbStorageLevel integer rw
U uPublic TimeZoneOffset integer rw
U uPublic ShowTipOfTheDay variant rw
U uPublic UseMediaCache variant rw
U uPublic TemplateDir variant rw
U uPublic TextureDir variant rw
U uPublic MaskDir variant rw
U uPublic FramesDir variant rw
U uPublic FramesFile variant rw
U uPublic FramesInstFile variant rw
U uPublic CatalogDir variant rw
U uPublic CatalogFile variant rw
U uPublic OptionsFile variant rw
U uPublic DetailProfileFile variant rw
K uPublic gsCollection i0
K uPublic gsGallery i1
K uPublic gsAlbum i2
K uPublic ssExact i0
K uPublic ssNotExact i1
K uPublic ssAnyPosition i2
K uPublic ssNotAnyPosition i3
K uPublic ssBeginning i4
K uPublic ssNotBeginning i5
K uPublic ssEnding i6
K uPublic ssNotEnding i7
K uPublic ssGreaterThan i8
K uPublic ssSmallerThan i9
K uPublic ssGreaterThanOrEqual i10
K uPublic ssSmallerThanOrEqual i11
K uPublic rsStopped i0
K uPublic rsStarted i1
K uPublic rsPaused i2
K uPublic mtFixed i0
K uPublic mtSwapable i1
K uPublic crNoCursor i30
K uPublic crFootprint i31
K uPublic UM_HotSpotClick i2525
K uPublic UM_CANCEL_DRAG i1824
K uPublic clHighBlue i15883008
K uPublic clLowBlue i16750399
K uPublic ColorOn i16750399
K uPublic ColorOff i-16777201
K uPublic ThumbExtension s.thm
K uPublic AdminID s{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}
A TNotifyTextEvent
A TNotifyEvent2
A TNotifyHandledEvent
A TNotifyHandledEvent2
A TFileReceived
A TMyHotSpotEvent
A TMyInfoTipEvent
)TABLE";
