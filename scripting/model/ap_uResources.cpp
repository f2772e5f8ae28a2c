// The script library "uResources": the named resources models carry (THTMLResource and its list). The
// resource's stream is a view of the resource's own bytes that reads as freed once the resource is gone.
#include "ap_uWallSched.h"

#include "scripting/ScriptStreams.h"
#include "scripting/ap_Libraries.h"

#include "setup/uResources.h"

namespace brs::script {

namespace {

using namespace wallsched;

// Gives scripts the resource class and its list. InitUResources defines THTMLResource first and
// THTMLResources after it, since the list's item access is bound to the element class. Store, Load
// and EnumPicture are bound straight to the C++ members, while Assign goes through AssignV, whose
// parameter type admits nil. ResourceStream has a hand-written getter that builds a stream over
// the resource's bytes on demand.
void AssignV(THTMLResource& resource, TNilable<TPersistent> source) { resource.Assign(source); }

void DefineResource(TatLibrary& lib)
{
    TatScriptClass& cls = lib.DefineClass(QStringLiteral("THTMLResource"), &lib.DefineClass(QStringLiteral("TXOMObject")),
                                          &THTMLResource::StaticClass());
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction")});
    BindMember(cls, "Store", &THTMLResource::Store);
    BindMember(cls, "Load", &THTMLResource::Load);
    BindMember(cls, "Assign", &AssignV);
    BindMember(cls, "EnumPicture", &THTMLResource::EnumPicture);
    // Each read makes a new stream object, so two reads give two streams over the same bytes. No
    // setter is passed, so a script can work on the stream but cannot assign another one.
    TatProperty& stream = cls.DefineProp(QStringLiteral("ResourceStream"), 0, [](TatCall& call) {
        THTMLResource& resource = binding::Self<THTMLResource>(call);
        call.Result = HandToScript(call, new TBytesStream(&resource, resource.DataBytes()));
    });
    stream.Kind = QStringLiteral("object TMemoryStream");
}

void DefineResources(TatLibrary& lib)
{
    TatScriptClass& cls = lib.DefineClass(QStringLiteral("THTMLResources"), &lib.DefineClass(QStringLiteral("TXOMClass")),
                                          &THTMLResources::StaticClass());
    // The cast names the signature to bind, so the QString form of Store is picked even where the
    // name has several overloads.
    BindMember(cls, "Store", static_cast<void (THTMLResources::*)(const QString&)>(&THTMLResources::Store));
    BindMember(cls, "FindResource", &THTMLResources::FindResource);
    BindItems<THTMLResources, THTMLResource>(cls);
}

void InitUResources(TatLibrary& lib)
{
    DefineResource(lib);
    DefineResources(lib);
}

TatRegisteredLibrary UResourcesLibrary("uResources", InitUResources);

}  // namespace

void LinkUResourcesLibrary() {}

}  // namespace brs::script
