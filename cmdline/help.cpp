#include "cmdline/help.h"

#include <cstring>
#include <initializer_list>

namespace kv {

static const char page1[] =
    "\nKelvaro 0.7 reads formatted trace data saved by VOSKADER, and\n"
    "creates an output file which either includes or excludes events based\n"
    "on process ids, major event codes, and CASE-SENSITIVE strings.\n\n"
    "Each parameter is processed as follows:\n"
    "Special processing is done based on the first character.\n"
    "  if '?', you get this help.\n"
    "  if '=', the rest is a string which must be in the event.\n"
    "  if '!', the rest is a string which must NOT be in the event.\n"
    "  if '-' or '/', the parameter is NOT a filename.\n\n"
    "The first parameter not already explained is the input file name.\n"
    "The default input file is \"VOSKADER.SAV\"  .\n"
    "The second parameter not already explained is the output file name.\n"
    "The default is stdout, and is redirectable. Once the input and\n"
    "output files have been named, you no longer need '-' or '/'.\n"
    "You may (Include or EXclude) (processes and/or event codes),\n"
    "but using both Include and EXclude for either one is invalid.\n"
    "Parameter position 1 is the include/exclude flag.\n"
    "To include, use 'i'; to exclude, use either 'e' or 'x'.\n"
    "Parameter position 2 is the process/major code flag.\n"
    "For processes, use 'p'; for major event codes, use 'm'.\n"
    "Parameter position 3 is where the hex number begins.\n"
    "Examples follow, please press enter.";

static const char page2[] =
    "KELVAR -IPC /IPD -IPE >MYFILE\n"
    "Input file is 'VOSKADER.SAV', output file is MYFILE (created);\n"
    "output contains only events from processes 12,13,14 (decimal).\n"
    "\nKELVAR voskader.sav myfile ipd ip0000e ipc      same as above.\n"
    "\n\nKELVAR what.now -IPC /IPD -IPE MYFILE\n"
    "Input file is 'what.now', output file is MYFILE (created);\n"
    "\nKELVAR /xp2c -im10\n"
    "Input is VOSKADER.SAV, output is stdout, and includes only major\n"
    "event 16 (decimal) for all processes except 44 (decimal).\n"
    "\nKELVAR =Protection\nOutput has only those events which contain\n"
    "the case-sensitive string \"Protection\".\n\n"
    "Program logic follows. Please press enter.\n\n\n\n\n\n";

static const char page3[] =
    "\n\nThe program logic is first to find out if the event is excluded\n"
    "by PID, major code, or negative string. If excluded, no output.\n"
    "Next, if \"include\" is specified, and the reason for inclusion\n"
    "is not in this event, try the next event.\n"
    "Last, if no decision is yet made, output the event.\n"
    "Note: lines longer than 255 characters are not processed properly.\n"
    "Note: you may specify up to 16 PIDs, 16 Major codes,\n"
    "16 positive and 16 negative strings.\n"
    "Experimentation with known data is recommended.\n"
    "Please press enter.";

int prthelp(Console &con)
{
	for (const char *page : {page1, page2, page3}) {
		con.put(page, strlen(page));
		con.flush();
		con.wait();
	}
	return 0;
}

}  // namespace kv
