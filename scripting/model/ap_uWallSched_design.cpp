// The data model's script library: the steps of a batch design and what they carry (effect objects and
// their list, the settings objects, the program options), web templates, IPTC lists, picture watermarks,
// frame designs with their layers, and users with their rights. Each member calls the object's operation
// of the same name.
#include "ap_uEffectProcessor.h"
#include "ap_uWallSched.h"

#include "scripting/engine/RtlStreams.h"

#include "model/uWallSched.h"

#include <QApplication>
#include <QThread>

namespace brs::script::wallsched {

namespace {

// ---- Effects -------------------------------------------------------------------------------------------

// The editors are modal windows of the GUI thread: a script elsewhere (or in a program without widgets)
// gets the editors' "not available" answer, false, and the step stays as it was.
bool EditorsReachable()
{
    // The tests run left to right, so a missing application object ends the chain before
    // app->thread() is dereferenced. The final cast yields null for a plain QCoreApplication or
    // QGuiApplication, neither of which can show widgets.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread() && qobject_cast<const QApplication*>(app);
}
bool AskEffectPropsV(TEffectObject& e, TNilable<TImageItem> item, bool isNew)
{
    // The && stops at an unreachable editor, so the effect is not touched at all in that case. A
    // script therefore sees the same false for "no editor could be shown" and for a false from the
    // effect itself.
    return EditorsReachable() && e.AskEffectProps(item, isNew);
}
// The processor is a script's (or the host's) processor holder; nil: a temporary processor.
void ApplyV(TEffectObject& e, TNilable<TImageItem> item, TNilable<TScriptEffectProcessor> processor)
{
    // The holder is tested before its Object is followed. The effect gets the address of the
    // holder's own processor, not a copy, so the holder has to stay alive until Apply returns.
    e.Apply(item, processor ? &processor.Object->Processor() : nullptr);
}

// Both wrappers exist for their target parameter: TNilable marks an argument that a script may
// leave nil, and the C++ call receives it as it came.
void EnumNeedloadingV(TEffectObjects& l, bool flag, TNilable<TEffectObjects> target) { l.EnumNeedloading(flag, target); }
void EnumImageEffectsV(TEffectObjects& l, bool flag, TNilable<TEffectObjects> target) { l.EnumImageEffects(flag, target); }

// Two ways of binding are mixed here. BindMethod takes a member function as it stands;
// BindSelfMethod takes a free function whose first parameter is the object, for calls whose
// arguments or results need adapting first. A script sees no difference between the two.
void DefineEffects(TatLibrary& lib)
{
    TatScriptClass& effect = lib.DefineClass(QStringLiteral("TEffectObject"));
    BindLifecycle(effect, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindSelfMethod(effect, QStringLiteral("AskEffectProps"), &AskEffectPropsV);
    BindSelfMethod(effect, QStringLiteral("Apply"), &ApplyV);

    TatScriptClass& effects = lib.DefineClass(QStringLiteral("TEffectObjects"));
    BindMethod(effects, QStringLiteral("FindEffect"), &TEffectObjects::FindEffect);
    BindMethod(effects, QStringLiteral("NeedsLoading"), &TEffectObjects::NeedsLoading);
    BindSelfMethod(effects, QStringLiteral("EnumNeedloading"), &EnumNeedloadingV);
    BindSelfMethod(effects, QStringLiteral("EnumImageEffects"), &EnumImageEffectsV);
    // The first template argument is the list and the second its element type, so the two must be
    // changed together when a list gets another kind of element.
    BindItems<TEffectObjects, TEffectObject>(effects);
}

// ---- Settings and options ------------------------------------------------------------------------------

void ResetV(TResizeSettings& s) { s.Reset(); }
// The image is a plain pointer here and not a TNilable, unlike the item of the effect wrappers
// above, so this signature does not declare nil as an accepted value.
void InitializeFromImageV(TResizeSettings& s, TImageItem* item) { s.InitializeFromImage(item); }
// The script passes the value first, then the units.
double ConvertV(TResizeSettings& s, double value, TSizeUnit from, TSizeUnit to) { return s.Convert(from, to, value); }

void DefineSettings(TatLibrary& lib)
{
    // The array behind an initializer_list variable lives as long as the variable, here to the end
    // of the function. That is why one list of names can be handed to several BindLifecycle calls.
    const std::initializer_list<QString> both = {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")};
    // Classes given this shorter list expose no BeforeDestruction through this function, so pick
    // the list for each class by which of the two hooks its scripts may call.
    const std::initializer_list<QString> after = {QStringLiteral("AfterConstruction")};

    TatScriptClass& save = lib.DefineClass(QStringLiteral("TSaveSettings"));
    BindLifecycle(save, both);
    BindField(save, QStringLiteral("OldFileName"), &TSaveSettings::OldFileName);

    TatScriptClass& resize = lib.DefineClass(QStringLiteral("TResizeSettings"));
    BindLifecycle(resize, after);
    BindSelfMethod(resize, QStringLiteral("Reset"), &ResetV);
    BindSelfMethod(resize, QStringLiteral("InitializeFromImage"), &InitializeFromImageV);
    // Bound through the wrapper because the argument order differs: a script's Convert(10, from,
    // to) arrives at the object as Convert(from, to, 10). Binding the member directly would put
    // the number where a unit is expected.
    BindSelfMethod(resize, QStringLiteral("Convert"), &ConvertV);
    // These three properties are registered with a getter and no setter. To change a size, a
    // script has to go through other members, such as Reset or InitializeFromImage.
    BindProperty(resize, QStringLiteral("WidthDisplayValue"), &TResizeSettings::WidthDisplayValue);
    BindProperty(resize, QStringLiteral("HeightDisplayValue"), &TResizeSettings::HeightDisplayValue);
    BindProperty(resize, QStringLiteral("ResolutionDisplayValue"), &TResizeSettings::ResolutionDisplayValue);

    TatScriptClass& rename = lib.DefineClass(QStringLiteral("TRenameSettings"));
    BindLifecycle(rename, both);
    BindMethod(rename, QStringLiteral("Assign"), &TRenameSettings::Assign);
    BindProperty(rename, QStringLiteral("CacheVars"), &TRenameSettings::CacheVars);

    // DefineClass returns a reference to the class, so a class that gets nothing more than its
    // lifecycle names here needs no local variable.
    BindLifecycle(lib.DefineClass(QStringLiteral("TRedateSettings")), after);
    BindLifecycle(lib.DefineClass(QStringLiteral("TICSSettings")), after);
    BindLifecycle(lib.DefineClass(QStringLiteral("TRawSettings")), both);
    BindLifecycle(lib.DefineClass(QStringLiteral("TRawSettingsModel")), both);

    // The password reads from and writes to the secret store; the options' stored form never holds it.
    TatScriptClass& options = lib.DefineClass(QStringLiteral("TOptions"));
    BindLifecycle(options, both);
    BindMethod(options, QStringLiteral("Assign"), &TOptions::Assign);
    BindMethod(options, QStringLiteral("ParseMask"), &TOptions::ParseMask);
    BindField(options, QStringLiteral("NewCatalogLocation"), &TOptions::NewCatalogLocation);
    // Both a getter and a setter are passed, so a script's read and write each run the object's
    // own code. Binding this as a field, as is done for NewCatalogLocation, would bypass that
    // pair.
    BindProperty(options, QStringLiteral("SMTPPasswordDecoded"), &TOptions::SMTPPasswordDecoded, &TOptions::SetSMTPPasswordDecoded);
}

// ---- Web templates -------------------------------------------------------------------------------------

void ParseToV(TWebTemplateValues& l, TNilable<TStrings> lines) { l.ParseTo(lines); }
// The nilable result lets a lookup without a match come back as nil, so a script has to test the
// result before it uses the value.
TNilable<TWebTemplateValue> FindValueV(TWebTemplateValues& l, QString tag) { return l.FindValue(tag); }
// The wrapper's parameter list is what fixes the script's signature: a file name and a Boolean, in
// that order. Adding a parameter here changes what scripts have to pass.
void LoadTemplateModelV(TTemplateModel& m, QString fileName, bool compressed) { m.Load(fileName, compressed); }
// The functions ending in P serve properties: a getter takes the object as const and nothing else,
// which is the form BindSelfProperty is given. These three return a nilable object, so a template
// may answer nil for a resource.
TNilable<THTMLResource> InprintResourceP(const THTMLTemplate& t) { return t.InprintResource(); }
TNilable<THTMLResource> ThumbBackResourceP(const THTMLTemplate& t) { return t.ThumbBackResource(); }
TNilable<THTMLResource> FolderResourceP(const THTMLTemplate& t) { return t.FolderResource(); }

void DefineTemplates(TatLibrary& lib)
{
    BindLifecycle(lib.DefineClass(QStringLiteral("TWebTemplateValue")), {QStringLiteral("AfterConstruction")});

    TatScriptClass& values = lib.DefineClass(QStringLiteral("TWebTemplateValues"));
    BindSelfMethod(values, QStringLiteral("FindValue"), &FindValueV);
    BindSelfMethod(values, QStringLiteral("ParseTo"), &ParseToV);
    BindMethod(values, QStringLiteral("AddTag"), &TWebTemplateValues::AddTag);
    BindItems<TWebTemplateValues, TWebTemplateValue>(values);

    TatScriptClass& tem = lib.DefineClass(QStringLiteral("THTMLTemplate"));
    BindLifecycle(tem, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMethod(tem, QStringLiteral("PatternCount"), &THTMLTemplate::PatternCount);
    BindMethod(tem, QStringLiteral("XYValue"), &THTMLTemplate::XYValue);
    // The three resources are properties without a setter; they are read through the template, and
    // a script cannot put another resource in their place through these names.
    BindSelfProperty(tem, QStringLiteral("InprintResource"), &InprintResourceP);
    BindSelfProperty(tem, QStringLiteral("ThumbBackResource"), &ThumbBackResourceP);
    BindSelfProperty(tem, QStringLiteral("FolderResource"), &FolderResourceP);
    BindProperty(tem, QStringLiteral("Tag"), &THTMLTemplate::Tag);

    BindItems<THTMLTemplates, THTMLTemplate>(lib.DefineClass(QStringLiteral("THTMLTemplates")));

    TatScriptClass& model = lib.DefineClass(QStringLiteral("TTemplateModel"));
    BindLifecycle(model, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindSelfMethod(model, QStringLiteral("Load"), &LoadTemplateModelV);
}

// ---- IPTC lists ----------------------------------------------------------------------------------------

TNilable<TIPTCTag> AddIPTCValueV(TIPTCTags& l, QString name, QString value) { return l.AddIPTCValue(name, value); }
// A tag can be looked up by name or, through FindTag2, by number. The two have separate script
// names and so need no choice by argument type, and both may answer nil.
TNilable<TIPTCTag> FindTagV(TIPTCTags& l, QString name) { return l.FindTag(name); }
TNilable<TIPTCTag> FindTag2V(TIPTCTags& l, int number) { return l.FindTag2(number); }
// The wrapper has a shorter name than the operation it calls; scripts know it by the full name
// given at the binding, UpdateIPTCValuesFromTags.
void UpdateFromTagsV(TIPTCTags& l, TNilable<TIPTCTags> tags, bool nonEmptyOnly) { l.UpdateIPTCValuesFromTags(tags, nonEmptyOnly); }
void TagsToListV(TIPTCTags& l, TStrings* list, bool markedOnly) { l.TagsToList(list, markedOnly); }

void DefineIPTC(TatLibrary& lib)
{
    TatScriptClass& tag = lib.DefineClass(QStringLiteral("TIPTCTag"));
    BindLifecycle(tag, {QStringLiteral("AfterConstruction")});
    // The script's name and the C++ name differ: a script that uses MaxSize reaches the member
    // MaxLength. Scripts depend on the quoted name, so MaxLength can be renamed in C++ without
    // touching them, but MaxSize cannot.
    BindField(tag, QStringLiteral("MaxSize"), &TIPTCTag::MaxLength, true);

    TatScriptClass& tags = lib.DefineClass(QStringLiteral("TIPTCTags"));
    BindMethod(tags, QStringLiteral("ReadFromFile"), &TIPTCTags::ReadFromFile);
    BindMethod(tags, QStringLiteral("WriteToFile"), &TIPTCTags::WriteToFile);
    BindMethod(tags, QStringLiteral("ReadEmptyIPTCSet"), &TIPTCTags::ReadEmptyIPTCSet);
    BindSelfMethod(tags, QStringLiteral("AddIPTCValue"), &AddIPTCValueV);
    BindSelfMethod(tags, QStringLiteral("FindTag"), &FindTagV);
    BindSelfMethod(tags, QStringLiteral("FindTag2"), &FindTag2V);
    BindMethod(tags, QStringLiteral("UpdateIPTCValue"), &TIPTCTags::UpdateIPTCValue);
    BindSelfMethod(tags, QStringLiteral("UpdateIPTCValuesFromTags"), &UpdateFromTagsV);
    BindSelfMethod(tags, QStringLiteral("TagsToList"), &TagsToListV);
    BindItems<TIPTCTags, TIPTCTag>(tags);
}

// ---- Watermarks and frame designs ----------------------------------------------------------------------

// Frame's bitmap variable (by reference): a bitmap of the program's is drawn on where it is and goes back
// as it came. Otherwise the frame is drawn on a new bitmap of the script's (starting as a copy of the one
// given), which goes back into the variable; a bitmap the script made and gave is then freed, so a variable
// still holding it reads as freed.
template <class Draw>
void FrameInto(TatCall& call, int index, Draw draw)
{
    // This is a reference to the argument and not a copy, and the same argument is overwritten
    // through ArgRef further down. The object pointer is therefore taken out first, and the
    // reference is not read after that.
    const Variant& given = call.Arg(index);
    // An empty or null variable gives a null pointer without any conversion. Otherwise ToObjectArg
    // is given the TDibGraphic class to convert against, which is what the static_cast relies on.
    TDibGraphic* old = given.IsEmptyOrNull()
                           ? nullptr
                           : static_cast<TDibGraphic*>(binding::ToObjectArg(given, index, TDibGraphic::StaticClass(), true));
    // Ownership decides the path. A bitmap that the script did not create has an owner elsewhere
    // that still points to it, so it must be neither freed nor replaced. An image record's
    // Graphic, for example, is handed out without passing ownership and so takes this path.
    if (old && !call.Scripter().CreatedByScript(old)) {
        draw(old);
        call.ArgRef(index) = Variant(static_cast<TPersistent*>(old));
        return;
    }
    // The unique_ptr owns the new bitmap until it is handed over. If Assign or the drawing throws,
    // the new bitmap is freed and the script's variable still holds its old one, unchanged.
    auto fresh = std::make_unique<TDibGraphic>();
    // The copy lets the drawing start from the pixels the script passed in, just as it does when
    // it draws in place. With an empty variable it starts from a newly constructed bitmap.
    if (old) fresh->Assign(old);
    draw(fresh.get());
    // The old bitmap is freed only after the drawing is done, because a script may pass one bitmap
    // as both Source and Bitmap. Freed earlier, the source would be gone while the framer still
    // reads it.
    if (old) {
        // The scripter has to drop its record of the object before the delete; in the other order
        // it would for a moment list an object that no longer exists.
        call.Scripter().ForgetCreated(old);
        delete old;
    }
    // release() gives up the unique_ptr's claim at the moment the script takes the bitmap over, so
    // there is one owner at a time.
    call.ArgRef(index) = HandToScript(call, fresh.release());
}

// TBaseFramer.Frame(Source, var Bitmap, Accent, Style, Method, SmartColour).
void BaseFrameProc(TatCall& call)
{
    // Everything except the bitmap is converted before FrameInto starts, so an argument that fails
    // to convert ends the call while the script's bitmap is still untouched.
    TBaseFramer& framer = binding::Self<TBaseFramer>(call);
    auto* source = static_cast<TGraphic*>(binding::ToObjectArg(call.Arg(0), 0, TGraphic::StaticClass(), false));
    // Accent is the third argument in the script but the last one of the C++ call. The true at the
    // end accepts nil, meaning no accent layer, whereas Source above is converted with false.
    auto* accent = static_cast<TBaseFramer*>(binding::ToObjectArg(call.Arg(2), 2, TBaseFramer::StaticClass(), true));
    const auto style = binding::Conv<TFramingStyle>::From(call.Arg(3), 3);
    const auto method = binding::Conv<TFramingMethod>::From(call.Arg(4), 4);
    const TColor smart = binding::Conv<TColor>::From(call.Arg(5), 5);
    // The lambda captures by reference, which holds because FrameInto runs it before returning and
    // does not keep it.
    FrameInto(call, 1, [&](TDibGraphic* target) { framer.Frame(source, target, style, method, smart, accent); });
}

// TFramer.Frame(Source, var Bitmap, Style, Method, SmartColour): with the accent layer when it is used.
void FramerFrameProc(TatCall& call)
{
    TFramer& framer = binding::Self<TFramer>(call);
    auto* source = static_cast<TGraphic*>(binding::ToObjectArg(call.Arg(0), 0, TGraphic::StaticClass(), false));
    // Without an Accent argument, the positions after the bitmap are one lower than in
    // BaseFrameProc: Style is 2 here and 3 there, Method 3 and 4, SmartColour 4 and 5.
    const auto style = binding::Conv<TFramingStyle>::From(call.Arg(2), 2);
    const auto method = binding::Conv<TFramingMethod>::From(call.Arg(3), 3);
    const TColor smart = binding::Conv<TColor>::From(call.Arg(4), 4);
    FrameInto(call, 1, [&](TDibGraphic* target) { framer.Frame(source, target, style, method, smart); });
}

// The stored mask or texture bytes come from the script's stream (its whole content).
void LoadGraphicStreamV(TBaseFramer&, TScriptStream* stream, TDibGraphic* target, QString extension)
{
    // The framer parameter has no name because LoadGraphicStream is called on the class and needs
    // no object. The result goes into target, and the framer the script called it on is not
    // changed.
    const QByteArray bytes = stream->WholeContent();
    TBaseFramer::LoadGraphicStream(bytes, target, extension);
}
QString DescriptionP(const TBaseFramer& f) { return f.Description(); }
void LoadDesignModelV(TFrameDesignModel& m, QString fileName, bool compressed) { m.Load(fileName, compressed); }

void DefineFrames(TatLibrary& lib)
{
    const std::initializer_list<QString> both = {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")};

    TatScriptClass& watermark = lib.DefineClass(QStringLiteral("TImageWatermark"));
    BindLifecycle(watermark, both);
    BindMethod(watermark, QStringLiteral("ApplyTo"), &TImageWatermark::ApplyTo);
    TatScriptClass& watermarks = lib.DefineClass(QStringLiteral("TImageWatermarks"));
    BindMethod(watermarks, QStringLiteral("ApplyTo"), &TImageWatermarks::ApplyTo);
    BindItems<TImageWatermarks, TImageWatermark>(watermarks);
    BindLifecycle(lib.DefineClass(QStringLiteral("TImageWatermarkModel")), both);

    TatScriptClass& base = lib.DefineClass(QStringLiteral("TBaseFramer"));
    BindLifecycle(base, both);
    BindMethod(base, QStringLiteral("Assign"), &TBaseFramer::Assign);
    BindSelfMethod(base, QStringLiteral("LoadGraphicStream"), &LoadGraphicStreamV);
    BindMethod(base, QStringLiteral("UsesSmartColor"), &TBaseFramer::UsesSmartColor);
    // A raw method declares its own shape: six arguments, no result, and argument 1, counted from
    // zero, passed by reference. These must agree with BaseFrameProc, which reads arguments 0 to 5
    // and writes back through ArgRef(1).
    DefineRawMethod(base, QStringLiteral("Frame"), 6, QStringLiteral("none"), {1}, &BaseFrameProc);
    BindSelfProperty(base, QStringLiteral("Description"), &DescriptionP);
    BindBytes(base, "CustomMaskStream", &TBaseFramer::CustomMaskStream);
    BindBytes(base, "FrameTextureStream", &TBaseFramer::FrameTextureStream);

    TatScriptClass& framer = lib.DefineClass(QStringLiteral("TFramer"));
    BindLifecycle(framer, both);
    // The count is 5 and not 6 because there is no Accent. The bitmap is still argument 1, so the
    // by-reference list is the same as for TBaseFramer.
    DefineRawMethod(framer, QStringLiteral("Frame"), 5, QStringLiteral("none"), {1}, &FramerFrameProc);
    BindMethod(framer, QStringLiteral("UsesSmartColor"), &TFramer::UsesSmartColor);

    BindItems<TFramers, TFramer>(lib.DefineClass(QStringLiteral("TFramers")));

    TatScriptClass& design = lib.DefineClass(QStringLiteral("TFrameDesign"));
    BindLifecycle(design, both);
    BindMethod(design, QStringLiteral("AddFramer"), &TFrameDesign::AddFramer);

    BindItems<TFrameDesigns, TFrameDesign>(lib.DefineClass(QStringLiteral("TFrameDesigns")));

    TatScriptClass& model = lib.DefineClass(QStringLiteral("TFrameDesignModel"));
    BindLifecycle(model, both);
    BindSelfMethod(model, QStringLiteral("Load"), &LoadDesignModelV);
}

// ---- Users and rights ----------------------------------------------------------------------------------

void DefineUsers(TatLibrary& lib)
{
    const std::initializer_list<QString> both = {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")};

    // The rights as a set in one byte (bit 0 owner, 1 read, 2 write, 3 delete); a write takes the low byte.
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TAuthorizationItem"));
    BindLifecycle(item, {QStringLiteral("AfterConstruction")});
    BindMethod(item, QStringLiteral("Read"), &TAuthorizationItem::Read);
    BindMethod(item, QStringLiteral("Write"), &TAuthorizationItem::Write);
    BindMethod(item, QStringLiteral("Delete"), &TAuthorizationItem::Delete);
    BindMethod(item, QStringLiteral("Owner"), &TAuthorizationItem::Owner);
    BindMethod(item, QStringLiteral("AllowAll"), &TAuthorizationItem::AllowAll);
    // By the layout above, the value 6 stands for read and write (2 + 4). A script that writes
    // 261, which is 0x105, sets the low byte 5: owner and write (1 + 4).
    BindProperty(item, QStringLiteral("Authorizations"), &TAuthorizationItem::Authorizations,
                 &TAuthorizationItem::SetAuthorizations);

    TatScriptClass& authorization = lib.DefineClass(QStringLiteral("TUserAuthorization"));
    BindLifecycle(authorization, both);
    BindMethod(authorization, QStringLiteral("AllowAll"), &TUserAuthorization::AllowAll);

    TatScriptClass& user = lib.DefineClass(QStringLiteral("TkvUser"));
    BindLifecycle(user, both);
    BindMethod(user, QStringLiteral("IsAdmin"), &TkvUser::IsAdmin);

    BindItems<TkvUsers, TkvUser>(lib.DefineClass(QStringLiteral("TkvUsers")));
}

}  // namespace

// This is the one function here with external linkage, the entry point for the whole group. The
// six parts define separate classes and share no state apart from the library, so a new class
// belongs in the part that matches its subject.
void DefineDesignMembers(TatLibrary& lib)
{
    DefineEffects(lib);
    DefineSettings(lib);
    DefineTemplates(lib);
    DefineIPTC(lib);
    DefineFrames(lib);
    DefineUsers(lib);
}

}  // namespace brs::script::wallsched
