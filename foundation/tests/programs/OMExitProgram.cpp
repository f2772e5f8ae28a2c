// Fills the object model's globals and returns from main, for the shut-down test: collections in a model
// with a relation and links, copies in the Trashbin, subscriptions with notifications still queued, and a
// model that lives until the static objects go.
#include "foundation/objects/OMFilter.h"
#include "foundation/objects/XOM.h"
#include "foundation/objects/XOMSort.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

using namespace brs;

class TNote : public TXOMObject {
    BRS_CLASS(TNote, TXOMObject)
public:
    explicit TNote(TCollection* Collection) : TXOMObject(Collection) {}
    QString Text;
};

BRS_PUBLISHED(TNote, prop("Text", &Self::Text))

class TNotebook : public TXOMModel {
    BRS_CLASS(TNotebook, TXOMModel)
public:
    explicit TNotebook(TComponent* Owner = nullptr) : TXOMModel(Owner) {}
    ~TNotebook() override
    {
        Free(Links);
        Free(Tags);
        Free(Notes);
    }
    TXOMClass* Notes = NewObject<TXOMClass>(&TNote::StaticClass(), "Notes",
                                            TClassOptions{coUseRelationships, coUseNotification, coUseFiltering}, this);
    TXOMClass* Tags = NewObject<TXOMClass>(&TNote::StaticClass(), "Tags", TClassOptions{coUseRelationships}, this);
    TXOMRelation* Links = NewObject<TXOMRelation>(&TXOMObject::StaticClass(), "Notes to tags", "tagged",
                                                  "tags", static_cast<TPersistent*>(this));
};

BRS_PUBLISHED(TNotebook)

struct TListener {
    void OnNotify(TPersistent*, TPersistent*, TPersistent*, const QString&, TXOMEvent) {}
};

// Lives until the static objects go, as a program's global document would.
TOwnedPtr<TNotebook> gLate;

void Fill(TNotebook& book, TListener& listener)
{
    book.Links->Define(book.Notes, book.Tags, nullptr, {riParentDeleteCascade});
    book.Notes->UseNotification = true;
    book.Notes->AddNotifier(TXOMNotifyEvent(&listener, &TListener::OnNotify));
    for (int i = 0; i < 50; ++i) {
        auto* note = static_cast<TNote*>(book.Notes->Add());
        note->Text = QString::number(i % 7);
        auto* tag = static_cast<TNote*>(book.Tags->Add());
        book.Links->Add()->SetReferences(note, tag, nullptr);
        note->CopyTo(Trashbin(), true);
    }
    book.Notes->Sort({"Text"}, stDescending);
    book.Notes->FilterObject->AddFilter("Text", fcEquals, "3");
    book.Notes->Filtered = true;
    book.Notes->GetFirst();
    Free(book.Notes->GetItems(0));  // cascades to its link
    book.Tags->GetItems(0)->MoveTo(Trashbin());
}

}  // namespace

int main(int argc, char** argv)
{
    static TListener listener;
    {
        QCoreApplication app(argc, argv);
        TNotebook book;
        Fill(book, listener);
        gLate.reset(NewObject<TNotebook>());
        Fill(*gLate, listener);
    }
    std::fputs("filled\n", stdout);
    return 0;
}
