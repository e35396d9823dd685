# The main batch job of `make run`:
#   configure -a scripts/main-job.tcl ?field-file? ?output.cask? ?instrument?
# Selects the instrument (the default one when none is named) and its first
# plate, loads the field, sets the time
# to the field's meridian transit, converts every target to the plate, saves
# the configuration as a Cask file and prints a short summary.
set here [file dirname [file normalize [info script]]]
set fieldFile [file join $here .. data fields kestrel_sample.fld]
set output sample_configuration.cask
set rest [lrange $argv [expr {[lsearch -exact $argv -a] + 2}] end]
if {[llength $rest] > 0} { set fieldFile [lindex $rest 0] }
if {[llength $rest] > 1} { set output [lindex $rest 1] }
set instrument [lindex $rest 2]

puts "[ConfigVerDate]"
Initialise $instrument 0 800 600
puts "Instrument [Instrument] on telescope [Telescope], plate [GetPlate], [NumPivots] fibres"

set id [ConvertAscii $fieldFile fracDay]
SetUTMeridian $id
ConvertXy $id
AddInstrumentData $id

# Targets read, on the usable field, and beyond it.
set onField 0
set beyond 0
set fieldRadius [Mimic FieldRadius]
set centre [Mimic CircleOffset]
foreach list {unallocObject unallocGuide} {
    set x [cask::CaskFindByPath $id $list.x]
    set y [cask::CaskFindByPath $id $list.y]
    cask::CaskInfo $x name type ndims dims
    for {set i 0} {$i < $dims(0)} {incr i} {
        set dx [expr {[PlateXtoDispX [cask::CaskArrayCell $x $i] 1.0] - $centre}]
        set dy [expr {[PlateYtoDispY [cask::CaskArrayCell $y $i] 1.0] - $centre}]
        if {hypot($dx, $dy) <= $fieldRadius} { incr onField } else { incr beyond }
    }
    cask::CaskFreeId $x
    cask::CaskFreeId $y
}
set fd [cask::CaskFind $id fieldData]
set mjd [cask::ArgGet $fd configMjd]
puts "Field \"[string trim [cask::ArgGet $fd label]]\" at [Mjd2date $mjd] [Mjd2time $mjd] UT"
puts "Targets read: [expr {$onField + $beyond}] ([cask::ArgGet $fd unallocObj] program,\
 [cask::ArgGet $fd unallocGui] guide, [cask::ArgGet $fd unallocSky] sky)"
puts "On the field plate: $onField; out of reach beyond the field edge: $beyond"
cask::CaskFreeId $fd

cask::CaskWrite $id $output
puts "Configuration saved to [file normalize $output]"
cask::CaskDelete $id
cask::CaskFreeId $id
