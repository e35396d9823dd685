# Writes the parameter file of the small configuration in expert mode,
# with the telescope guide star tg2 selected and the Lantern unit in use:
#   configure -a write_small.tcl OUT.ins ?MASKED?
# With MASKED, also the file with its time stamps masked (the golden
# tests/tcl/paf/small.paf is made so: scripts/make-paf-golden).
source [file join [file dirname [info script]] paflib.tcl]
lassign $::args out maskedOut
set id [smallConfig [file join [file dirname [info script]] small.fld]]
SetLanternData 1 30 1:1.67 -90
puts [WritePAF $id $out 1 tg2 AB OKAPIIFU/OKAPI/IFU/- 1]
if {$maskedOut ne ""} {
    set f [open $maskedOut w]
    puts -nonewline $f [masked $out]
    close $f
}
