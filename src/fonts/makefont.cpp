// Missing fonts.  When no bitmap font is found the font generator is asked
// for it, in one of three ways: its command is run at once and the font
// looked for again; the command is appended to "missfont.log" for the user
// to run (-M); or the font is added to a font-job file for an outside
// generation driver (-pj), after which the user may stop the run to make
// the fonts.  The font name comes from a DVI or VF file, so it goes into a
// command line only when the shell takes it as one plain word.
//
// The generator is the command of MAKETEXPK (empty: none), else TeX's
// mktexpk when it is on PATH, which writes the name of the file it made on
// its standard output, else the older MakeTeXPK when that is on PATH.
#include "fonts/makefont.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fonts/dpicheck.h"
#include "run/resident.h"
#include "run/search.h"
#include "run/trovix.h"

FILE *mfjobfile;
static const char defcommand[] = "MakeTeXPK %n %d %b %m";

// The generator, settled on first use.
enum { GEN_UNKNOWN, GEN_TEMPLATE, GEN_MKTEXPK, GEN_NONE, GEN_OFF };
static int generator;
static const char *command;             // the template of GEN_TEMPLATE
static int toldnone;                    // the lack of a generator was reported
static FILE *logfile;                   // missfont.log once opened
static std::string madefile;            // what mktexpk said it made

enum { COMMANDSIZE = 1024, OUTDIRSIZE = 127 };

void resetmakefont(void)
{
    generator = GEN_UNKNOWN;
    command = nullptr;
    toldnone = 0;
    madefile.clear();
    if (logfile)
        fclose(logfile);
    logfile = nullptr;
    if (mfjobfile)
        fclose(mfjobfile);
    mfjobfile = nullptr;
}

// Letters, digits and "._+-", not starting with "-": no shell reads
// anything into such a word, and no command takes it for an option.
int plainword(const char *s)
{
    if (!*s || *s == '-')
        return 0;
    for (; *s; s++) {
        unsigned char c = (unsigned char)*s;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '+' || c == '-'))
            return 0;
    }
    return 1;
}

// The half magsteps n that turn bdpi into dpi; 0 with *found clear
// when none does within 20 magsteps.
static int findmagstep(int dpi, int bdpi, int *found)
{
    *found = 1;
    if (dpi == bdpi)
        return 0;
    int step = dpi < bdpi ? -1 : 1;
    for (int n = step; n >= -40 && n <= 40; n += step) {
        int m = magstep(n, bdpi);
        if (m == dpi)
            return n;
        if (step < 0 ? m < dpi : m > dpi)
            break;
    }
    *found = 0;
    return 0;
}

// The factor that turns bdpi into dpi, and its text for "%m": a magstep
// when one matches, else the plain quotient.
static double magnification(int dpi, int bdpi, char *text, size_t size)
{
    int found;
    int n = findmagstep(dpi, bdpi, &found);
    if (!found) {
        double q = (double)dpi / bdpi;
        snprintf(text, size, "%f", q);
        return q;
    }
    double t = (n & 1) ? 1.095445115 : 1.0;
    for (int k = 0; k < abs(n) / 2; k++)
        t *= 1.2;
    if (n < 0)
        t = 1.0 / t;
    snprintf(text, size, "%12.9f", t);
    return t;
}

int makecommand(char *out, size_t size, const char *tmpl, const char *name,
                int dpi, int bdpi, double *factor)
{
    if (!plainword(name) || (mfmode && !plainword(mfmode)))
        return 0;
    char magtext[64];
    *factor = magnification(dpi, bdpi, magtext, sizeof magtext);
    std::string s;
    for (const char *p = tmpl; *p; p++) {
        if (*p != '%') {
            s += *p;
            continue;
        }
        if (!*++p)
            break;
        switch (*p) {
        case 'n': case 'N': s += name; break;
        case 'd': case 'D': s += std::to_string(dpi); break;
        case 'b': case 'B': s += std::to_string(bdpi); break;
        case 'm': case 'M': s += magtext; break;
        default: s += *p; break;
        }
    }
    if (mfmode) {
        s += ' ';
        s += mfmode;
    }
    if (s.size() >= size)
        return 0;
    memcpy(out, s.c_str(), s.size() + 1);
    return 1;
}

// The directory the job's fonts go to: the first element of the PK path
// (up to the first ":" or ";") in the driver's own escapes.
static std::string joboutput(void)
{
    std::string out;
    for (const char *p = pkpath ? pkpath : ""; *p && *p != ';' && *p != ':' && out.size() < OUTDIRSIZE; p++) {
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        p++;
        switch (*p) {
        case 'b': out += std::to_string(actualdpi); break;
        case 'd': out += "@Rr"; break;
        case 'f': out += "@f"; break;
        case 'p': out += "pk"; break;
        case 'm': out += mfmode ? mfmode : ""; break;
        case '%': out += '%'; break;
        default:
            fprintf(stderr, "Unknown option %%%c in pk path\n", *p);
            out += '%';
            out += *p;
        }
    }
    return out.substr(0, OUTDIRSIZE);
}

void mfjobout(const char *name, double factor)
{
    if (!mfjobfile) {
        std::string dir = joboutput();
        mfjobfile = my_real_fopen(mfjobname, "w");
        if (!mfjobfile)
            return;
        fputs("input[ostrel];\n{\ndriver=trovix;\n", mfjobfile);
        if (mfmode) {
            if (actualdpi == vactualdpi)
                fprintf(mfjobfile, "mode=%s[%d];\n", mfmode, actualdpi);
            else
                fprintf(mfjobfile, "mode=%s[%d %d];\n", mfmode, actualdpi, vactualdpi);
        }
        fprintf(mfjobfile, "output=pk[%s];\n", dir.c_str());
    }
    fprintf(mfjobfile, "{font=%s; mag=%f;}\n", name, factor);
}

void closemfjob(void)
{
    fputs("}\n", mfjobfile);
    fclose(mfjobfile);
    mfjobfile = nullptr;
}

static void logcommand(const char *line)
{
    if (!logfile) {
        logfile = my_real_fopen("missfont.log", "a");
        if (!logfile)
            return;
        fputs("Appending font creation commands to missfont.log\n", stderr);
    }
    fprintf(logfile, "%s\n", line);
    fflush(logfile);
}

int mktexpkcommand(char *out, size_t size, const char *name, int dpi, int bdpi)
{
    if (!plainword(name) || (mfmode && !plainword(mfmode)) || bdpi <= 0)
        return 0;
    // The magnification as an exact fraction: 329 at 300 is 1+29/300.
    int n = snprintf(out, size, "mktexpk --mfmode %s --bdpi %d --mag %d+%d/%d --dpi %d %s",
                     mfmode ? mfmode : "/", bdpi, dpi / bdpi, dpi % bdpi, bdpi, dpi, name);
    return n > 0 && (size_t)n < size;
}

// MAKETEXPK set and empty switches making fonts off, also in secure
// mode, where its command is not used.
static void settlegenerator(void)
{
    const char *env = getenv("MAKETEXPK");
    if (env && !*env) {
        generator = GEN_OFF;
    } else if (env && !secure) {
        generator = GEN_TEMPLATE;
        command = newstring(env);
    } else if (!findprogram("mktexpk").empty()) {
        generator = GEN_MKTEXPK;
    } else if (!findprogram("MakeTeXPK").empty()) {
        generator = GEN_TEMPLATE;
        command = defcommand;
    } else {
        generator = GEN_NONE;
    }
}

// Runs mktexpk with its standard output read: the last line names the
// file made; other lines go to the error stream, as its chatter does.
static void runmktexpk(const char *line)
{
    fflush(stdout);
    fflush(stderr);
    FILE *p = popen(line, "r");
    if (!p)
        return;
    char buf[4096];
    std::string last;
    while (fgets(buf, sizeof buf, p)) {
        if (!last.empty())
            fputs(last.c_str(), stderr);
        last = buf;
    }
    pclose(p);
    std::string file = last;
    while (!file.empty() && (file.back() == '\n' || file.back() == '\r'))
        file.pop_back();
    if (!file.empty() && access(file.c_str(), R_OK) == 0)
        madefile = file;
    else
        fputs(last.c_str(), stderr);    // chatter after all
}

const char *makefont(const char *name, int dpi, int bdpi)
{
    madefile.clear();
    if (generator == GEN_UNKNOWN)
        settlegenerator();
    if (generator == GEN_OFF)
        return nullptr;
    char buf[COMMANDSIZE];
    double factor = 1;
    int made;
    if (generator == GEN_TEMPLATE) {
        made = makecommand(buf, sizeof buf, command, name, dpi, bdpi, &factor);
    } else {
        char magtext[64];               // the job file's magnification
        factor = magnification(dpi, bdpi, magtext, sizeof magtext);
        made = mktexpkcommand(buf, sizeof buf, name, dpi, bdpi);
    }
    if (!made) {
        if (mfmode && !plainword(mfmode))
            warning("Can't ask for font %s: the mode %s cannot be passed to the font generator",
                    name, mfmode);
        else
            warning("Can't ask for font %s: its name cannot be passed to the font generator", name);
        return nullptr;
    }
    if (generator == GEN_NONE && !dontmakefont && !mfjobname) {
        if (!toldnone)
            warning("No font generator (mktexpk is not on the PATH): missing fonts are not made");
        toldnone = 1;
        return nullptr;
    }
    if (!quiet)
        fprintf(stderr, "- %s\n", buf);
    if (dontmakefont) {
        logcommand(buf);
    } else if (mfjobname) {
        mfjobout(name, factor);
    } else if (generator == GEN_MKTEXPK) {
        runmktexpk(buf);
        forgetfiletrees();      // it may have written into a tree and its ls-R
    } else {
        // The generator's chatter must not land in a document written to
        // standard output.
        std::string line = std::string("exec 1>&2; ") + buf;
        fflush(stdout);
        fflush(stderr);
        if (std::system(line.c_str()) != 0) {
            // a failed generation shows in the search that follows
        }
        forgetfiletrees();      // the new font may lie in a "//" tree
    }
    return madefile.empty() ? nullptr : madefile.c_str();
}
