# Compares two saved configurations of one field:
#
#   configure -a diff-configurations.tcl A.cask B.cask
#
# Prints the fibres whose target changed, the targets gained and lost with
# their priorities, the program targets allocated by priority and the
# targets by fibre type, and whether each passes the check.  Exits like
# diff: 0 when every fibre holds the same target (and both check alike), 1
# when they differ, 2 on trouble (a message starting "diff-configurations:"
# on standard error).
set args [lrange $argv [expr {[lsearch -exact $argv -a] + 2}] end]
proc trouble {message} {
    puts stderr "diff-configurations: $message"
    exit 2
}
if {[llength $args] != 2} {
    trouble "usage: configure -a diff-configurations.tcl A.cask B.cask"
}
lassign $args fileA fileB
source [file join $::conf::uiDir diff.tcl]
# The instrument and plate the first file was made for.
if {[catch {
    if {![file isfile $fileA]} { error "cannot read \"$fileA\"" }
    set id [cask::CaskRead $fileA]
    set inst [cask::CaskFindByPath $id instData]
    set instrument [string trim [cask::ArgGet $inst instrument]]
    set plate [cask::ArgGet $inst plate]
    cask::CaskFreeId $inst
    cask::CaskReadFree $id
} message]} {
    trouble "\"$fileA\" is not a saved configuration: [string trim $message]"
}
if {[catch {Initialise $instrument $plate 800 600} message]} {
    trouble "instrument $instrument plate $plate: [string trim $message]"
}
if {[catch {conf::DiffConfigurations $fileA $fileB} d]} { trouble $d }
puts [conf::DiffReport $d]
exit [conf::diff::Differs $d]
