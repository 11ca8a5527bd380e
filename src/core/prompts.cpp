#include "prompts.h"

#include <cstdio>

namespace {

// Without a window toolkit nobody can answer; a message still reaches whoever started the process.
class StandardErrorPrompts : public Prompts {
public:
    void inform(const QString& text) override { std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData()); }
    bool confirm(const QString& text) override
    {
        inform(text);
        return false;
    }
    QString pickFolder(const QString&) override { return {}; }
};

Prompts* installed = nullptr;

}  // namespace

Prompts& prompts()
{
    static StandardErrorPrompts standardError;
    return installed ? *installed : standardError;
}

void setPrompts(Prompts* p)
{
    installed = p;
}
