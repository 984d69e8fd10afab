// Compressed characters against plain ones, on paper: for every PK font of
// a corpus folder (CORPUS/pk/NAME.DPIpk with CORPUS/tfm/NAME.tfm), a sheet
// of all its characters is converted with and without -Z, printed by
// Ghostscript, and both printouts are compared pixel by pixel with each
// other and with the reference renderer of the tests.
//
// Usage: zsweep CORPUS [PART/PARTS]   (PART counts from 1; fonts are dealt
// out in turn, so two runs with 1/2 and 2/2 share the work)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "support/fontsheet.h"
#include "support/refrender.h"
#include "support/runner.h"

namespace fs = std::filesystem;

struct Totals {
    long fonts = 0, chars = 0, pixels = 0, ink = 0, bad = 0;
};

static bool sheet(const std::string &corpus, const std::string &name, int dpi, Totals &tot)
{
    TempDir t;
    std::string pkdir = corpus + "/pk";
    RefPkFont pk;
    if (!readpkfont(pkdir + "/" + name + "." + std::to_string(dpi) + "pk", pk)) {
        printf("%s %d: unreadable PK file\n", name.c_str(), dpi);
        return false;
    }
    FontSheet s = fontsheet(name, corpus + "/tfm/" + name + ".tfm", pk, dpi);
    s.dvi.save(t / "sheet.dvi");
    tot.chars += s.chars;
    writefile(t / "trovix.ini", "T " + corpus + "/tfm\nP " + pkdir + "\nm 8000000\n");

    RefOptions o;
    o.dpi = dpi;
    o.pkdir = pkdir;
    std::vector<Pbm> want = refrender(t / "sheet.dvi", o);
    std::vector<Pbm> got[2];
    for (int z = 0; z < 2; z++) {
        std::vector<std::string> args{"-q", "-D", std::to_string(dpi), "-o", t / "sheet.ps"};
        if (z)
            args.push_back("-Z");
        args.push_back(t / "sheet.dvi");
        RunResult r = runtrovix(args, t.path);
        std::string gserr;
        if (r.status == 0)
            got[z] = renderps(t / "sheet.ps", dpi, 0, &gserr);
        if (r.status != 0 || !r.err.empty() || !gserr.empty()) {
            printf("%s %d%s: exit %d\n%s%s", name.c_str(), dpi, z ? " -Z" : "", r.status,
                   r.err.c_str(), gserr.c_str());
            return false;
        }
    }
    bool ok = got[0].size() == want.size() && got[1].size() == want.size();
    for (size_t i = 0; ok && i < want.size(); i++) {
        std::string plain = pbmdiff(got[0][i], want[i]), packed = pbmdiff(got[1][i], got[0][i]);
        if (!plain.empty() || !packed.empty()) {
            printf("%s %d page %zu: plain against reference: %s; -Z against plain: %s\n",
                   name.c_str(), dpi, i + 1, plain.empty() ? "same" : plain.c_str(),
                   packed.empty() ? "same" : packed.c_str());
            ok = false;
        }
        tot.pixels += (long)want[i].bits.size();
        tot.ink += want[i].count();
    }
    if (got[0].size() != want.size() || got[1].size() != want.size())
        printf("%s %d: %zu and %zu pages printed, %zu wanted\n", name.c_str(), dpi, got[0].size(),
               got[1].size(), want.size());
    return ok;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: zsweep CORPUS [PART/PARTS]\n");
        return 2;
    }
    std::string corpus = fs::absolute(argv[1]).string();
    int part = 1, parts = 1;
    if (argc > 2 && (sscanf(argv[2], "%d/%d", &part, &parts) != 2 || part < 1 || part > parts)) {
        fprintf(stderr, "zsweep: bad part %s\n", argv[2]);
        return 2;
    }
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(corpus + "/tfm"))
        if (e.path().extension() == ".tfm" &&
            fs::exists(corpus + "/pk/" + e.path().stem().string() + ".300pk"))
            names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    Totals tot;
    for (size_t i = part - 1; i < names.size(); i += parts) {
        bool ok = true;
        for (int dpi : {300, 600})
            ok &= sheet(corpus, names[i], dpi, tot);
        tot.fonts++;
        tot.bad += !ok;
    }
    printf("fonts %ld characters %ld pixels %ld black %ld failed %ld\n", tot.fonts, tot.chars,
           tot.pixels, tot.ink, tot.bad);
    return tot.bad != 0;
}
