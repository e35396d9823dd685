# The main batch job of `make run`:
#   configure -a scripts/main-job.tcl ?field-file? ?output.cask? ?instrument?
# Selects the instrument (the default one when none is named) and its first
# plate, loads the field, sets the time to the field's meridian transit,
# converts every target to the plate, allocates the fibres with the default
# method's default settings, checks the result, saves the configuration as
# a Cask file with its listing beside it (.lis) and prints a short
# summary: the targets allocated by kind and the program targets placed
# against the most any assignment could place were there no collisions.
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
MakeAllocated $id [PivotsId]
AddIndex $id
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

# Allocation.  Progress is printed once for each new phase of the run.
set ::conf::config $id
set ::conf::pivots [PivotsId]
set ::phase ""
proc AllUpdateBatch {type pivot target list theta text percent} {
    if {$type eq "P" && $text ne $::phase} {
        set ::phase $text
        puts "  $text"
        flush stdout
    }
    return 0
}
puts "Allocating: [GetParameter {Target selection}], uncrossing\
 \"[GetParameter {Fibre Uncrossing}]\", swapping \"[GetParameter {Fibre Swapping}]\""
set started [clock milliseconds]
set outcome [DoAllocationBatch $id]
set seconds [expr {([clock milliseconds] - $started) / 1000.0}]
if {$outcome ne "OK"} {
    puts stderr "The allocation failed"
    exit 1
}
lassign [conf::AllocationQuality] placed best
set check [DoCheck1 $id]

set counts [dict create program 0 guide 0 sky 0]
set U [UnallocatedType]
set types [cask::CaskFindByPath $id objects.type]
foreach t [cask::CaskGet $types] {
    if {$t eq $U} continue
    if {[TypeIsGuide $t]} {
        dict incr counts guide
    } elseif {[TypeIsSky $t]} {
        dict incr counts sky
    } else {
        dict incr counts program
    }
}
cask::CaskFreeId $types
puts [format "Allocated in %.1f s: %d program, %d guide and %d sky targets; check: %s" \
          $seconds [dict get $counts program] [dict get $counts guide] [dict get $counts sky] $check]
if {$best > 0} {
    puts [format "Quality: %d of the %d program targets a collision-free assignment could place (%.1f%%)" \
              $placed $best [expr {100.0 * $placed / $best}]]
}
if {$check ne "OK"} {
    puts stderr "The allocated configuration is not valid"
    exit 1
}

cask::CaskWrite $id $output
puts "Configuration saved to [file normalize $output]"
set listing [file rootname $output].lis
MakeListing $id $listing all
puts "Listing written to [file normalize $listing]"
cask::CaskDelete $id
cask::CaskFreeId $id
