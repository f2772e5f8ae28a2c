// The script library "uCaptions": the text captions drawn onto pictures (TPositionedObject, TImageCaption,
// its list and its model) and the members of the border-style and placement enumerations as constants.
#include "ap_uWallSched.h"

#include "scripting/ap_Libraries.h"

#include "model/uCaptions.h"

namespace brs::script {

namespace {

using namespace wallsched;

// Describes the caption classes to the script engine. The registration object at the end carries
// InitUCaptions, which defines each class by name under its parent and then hangs lifecycle names,
// methods, a property or list access on the class reference it got back. TPositionedObject comes
// before TImageCaption, so the base has its own parent and class info by the time the caption
// class names it. The two enumerations follow as plain numbered constants.
TatScriptClass& DefineClassOf(TatLibrary& lib, const char* name, const char* parent, const TClassInfo& info)
{
    return lib.DefineClass(QString::fromLatin1(name), &lib.DefineClass(QString::fromLatin1(parent)), &info);
}

void InitUCaptions(TatLibrary& lib)
{
    const QString afterConstruction = QStringLiteral("AfterConstruction");
    const QString beforeDestruction = QStringLiteral("BeforeDestruction");

    TatScriptClass& positioned = DefineClassOf(lib, "TPositionedObject", "TXOMObject", TPositionedObject::StaticClass());
    BindLifecycle(positioned, {afterConstruction});

    TatScriptClass& caption = DefineClassOf(lib, "TImageCaption", "TPositionedObject", TImageCaption::StaticClass());
    BindLifecycle(caption, {afterConstruction, beforeDestruction});
    BindMethod(caption, QStringLiteral("AddCaption"), &TImageCaption::AddCaption);
    BindMethod(caption, QStringLiteral("ApplyTo"), &TImageCaption::ApplyTo);
    BindProperty(caption, QStringLiteral("Description"), &TImageCaption::Description);

    TatScriptClass& captions = DefineClassOf(lib, "TImageCaptions", "TXOMClass", TImageCaptions::StaticClass());
    BindItems<TImageCaptions, TImageCaption>(captions);

    TatScriptClass& model = DefineClassOf(lib, "TImageCaptionModel", "TXOMModel", TImageCaptionModel::StaticClass());
    BindLifecycle(model, {afterConstruction, beforeDestruction});

    // The position in the string is the value scripts see: bsRounded is 0 and bsNone is 3, so
    // moving a word changes what existing scripts mean.
    AddOrdinals(lib, "bsRounded bsRectangle bsEllipse bsNone");
    AddOrdinals(lib, "olUpperLeft olLowerLeft olUpperRight olLowerRight olCentered olUpperCentered olLowerCentered");
}

TatRegisteredLibrary UCaptionsLibrary("uCaptions", InitUCaptions);

}  // namespace

// The empty body is enough: a reference to this function from another unit makes a linker take
// this object file out of a static library, and the registration object above comes along with it.
void LinkUCaptionsLibrary() {}

}  // namespace brs::script
