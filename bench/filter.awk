# The typical filter of the benchmark, in awk: the events (records split
# at an empty CR LF line) of major code 0x10 from every process but 0x2c,
# without "Thread". Writes no log.
BEGIN { RS = "\r\n\r\n"; ORS = "\r\n\r\n" }
{ sub(/^(\r\n)+/, "") }
$0 == "" { next }
index($0, "Thread") { next }
{
	pid = ""; maj = ""
	if (match($0, /PID \[[0-9a-fA-F]+/))
		pid = tolower(substr($0, RSTART + 5, RLENGTH - 5))
	if (match($0, /MAJOR \[[0-9a-fA-F]+/))
		maj = tolower(substr($0, RSTART + 7, RLENGTH - 7))
	if (pid != "" && maj != "" && index($0, "EVENT")) {
		if (pid == "002c" || maj != "0010")
			next
	}
	print
}
