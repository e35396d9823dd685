# Configures one field in batch, from the field file to a checked, saved
# configuration:
#
#   configure -a configure-field.tcl ?options? FIELD OUTPUT.cask
#
# Run `configure -a configure-field.tcl -help` for the options.  Progress
# goes to standard error (a bar on a terminal, one line a phase
# otherwise); the summary goes to standard output.  Every output file is
# first written under a temporary name beside its final one and renamed
# into place only once all of them have been written, so a failure at any
# point (a message on standard error and exit status 1) leaves no new or
# partial file behind.

namespace eval cf {
    variable usage {Usage: configure -a configure-field.tcl ?options? FIELD OUTPUT.cask
       configure -a configure-field.tcl ?options? -catalogue TABLE OUTPUT.cask
FIELD is a field file, or a target table when it ends in .csv, .fits or .fit.
Options:
  -instrument NAME     instrument (default: the program's default one)
  -plate N             field plate (default the first: 0, or 1 on Merlin)
  -time WHEN           UT of the observation: "meridian" (the field's meridian
                       transit, the default) or "YYYY-MM-DD HH:MM[:SS]"
  -wavelength A[,A2]   observing wavelength (and the second one), angstroms
  -weather T,P,H       temperature (K), pressure (mbar), relative humidity (0-1)
  -method NAME         the allocation method (conf::AllocationMethod -list
                       names them; default: the first)
  -param NAME=VALUE    an allocation parameter by name (repeatable); those
                       of a method apply to the method chosen with -method
  -sky TYPE=N          fibres of a fibre type (name or number) to put on sky
                       (repeatable)
  -listing KIND        listings beside the output (repeatable): all (.lis,
                       the default), alloc (-alloc.lis), obj (-free.fld),
                       skycat (.cat), dss (.dss), dsssky (-sky.dss), ds9
                       (.reg, regions for an image viewer), table
                       (-alloc.csv, the allocation as a table), fits
                       (-alloc.fits, the same as a FITS table), or none
  -plot FILE           the plate with its fibres and targets: .ps, .pdf or .png
  -tolerance MICRONS   how far a target may move from its fibre before the
                       configuration is out of date (default 20)
  -validity-plot FILE  the worst fibres' offsets against time, with the
                       tolerance: .ps, .pdf or .png
  -paf FILE            the parameter file for the observing system (Egret)
  -csv FILE            the summary as a one-row CSV table (with its header)
  -progress MODE       auto (the default), bar, lines or none
  -catalogue TABLE     the targets from a CSV or FITS table (in place of FIELD)
  -columns MAP         the table's columns by role where their names differ:
                       "ra=RA_ICRS,dec=DE_ICRS" (roles name ra dec type
                       priority magnitude pid pmra pmdec comment)
  -label TEXT          the field's label (default: the FITS keyword OBJECT,
                       else the table's file name)
  -centre "RA DEC"     the field centre, degrees or h:m:s d:m:s (default:
                       the FITS keywords RA_CENT, DEC_CENT)
  -date DATE           the UT date, YYYY-MM-DD[ HH:MM[:SS]] (default: the
                       FITS keyword DATE-OBS)
  -equinox EQUINOX     the equinox of the positions (default: the FITS
                       keyword EQUINOX, else J2000)
  -epoch YEARS         the epoch of the positions for proper motions (J2000.0)
  -help                this text}

    # Output files written so far under temporary names: final -> temporary.
    variable pending [dict create]
    variable options [dict create -instrument "" -plate "" -time meridian \
                          -wavelength "" -weather "" -method "" -param {} -sky {} -listing {} \
                          -plot "" -csv "" -progress auto -tolerance 20 \
                          -validity-plot "" -paf "" -catalogue "" -columns "" \
                          -label "" -centre "" -date "" -equinox "" -epoch ""]
    variable listingFiles [dict create all .lis alloc -alloc.lis obj -free.fld \
                               skycat .cat dss .dss dsssky -sky.dss ds9 .reg table -alloc.csv \
                               fits -alloc.fits]
}

# Stops the job: removes every temporary file, reports and exits 1.
proc cf::fail {message} {
    variable pending
    dict for {final temporary} $pending { catch {file delete -- $temporary} }
    set pending [dict create]
    cf::progressEnd
    # The commands' own messages may start on a line of their own.
    regsub -all {:[ \t]*\n\s*} [string trim $message] {: } message
    puts stderr "configure-field: $message"
    exit 1
}

# ---------------------------------------------------------------------------
# Options.

proc cf::parseArguments {argv} {
    variable options
    variable usage
    variable listingFiles
    set positional {}
    for {set i 0} {$i < [llength $argv]} {incr i} {
        set a [lindex $argv $i]
        if {$a eq "-help" || $a eq "--help"} {
            puts $usage
            exit 0
        }
        if {$a eq "--"} {
            lappend positional {*}[lrange $argv [expr {$i + 1}] end]
            break
        }
        if {![string match -* $a] || $a eq "-"} {
            lappend positional $a
            continue
        }
        if {![dict exists $options $a]} { fail "unknown option \"$a\"\n$usage" }
        if {$i + 1 >= [llength $argv]} { fail "option \"$a\" needs a value" }
        set v [lindex $argv [incr i]]
        switch -- $a {
            -param - -sky - -listing { dict lappend options $a $v }
            default { dict set options $a $v }
        }
    }
    if {[dict get $options -catalogue] ne ""} {
        if {[llength $positional] != 1} {
            fail "expected an output file after the -catalogue table, got [llength $positional] names\n$usage"
        }
        set positional [list [dict get $options -catalogue] {*}$positional]
    } elseif {[llength $positional] != 2} {
        fail "expected a field file and an output file, got [llength $positional] names\n$usage"
    }
    lassign $positional field output
    # Merlin numbers its plates 1 and 2, every other instrument from 0.
    if {[dict get $options -plate] eq ""} {
        dict set options -plate [expr {[string equal -nocase [dict get $options -instrument] Merlin]}]
    }
    if {![string is integer -strict [dict get $options -plate]] || [dict get $options -plate] < 0} {
        fail "-plate: \"[dict get $options -plate]\" is not a plate number"
    }
    if {[dict get $options -progress] ni {auto bar lines none}} {
        fail "-progress: \"[dict get $options -progress]\" is not one of auto, bar, lines or none"
    }
    foreach kind [dict get $options -listing] {
        if {$kind ne "none" && ![dict exists $listingFiles $kind]} {
            fail "-listing: unknown listing \"$kind\" (all, alloc, obj, skycat, dss, dsssky, ds9, table, fits or none)"
        }
    }
    foreach option {-plot -validity-plot} {
        set plot [dict get $options $option]
        if {$plot ne "" && [string tolower [file extension $plot]] ni {.ps .pdf .png}} {
            fail "$option: \"$plot\" must end in .ps, .pdf or .png"
        }
    }
    set t [dict get $options -tolerance]
    if {![string is double -strict $t] || !($t >= 0 && $t < 1e9)} {
        fail "-tolerance: \"$t\" is not a number of microns (0 or more)"
    }
    foreach p [dict get $options -param] {
        if {[string first = $p] < 1} { fail "-param: \"$p\" is not NAME=VALUE" }
    }
    foreach s [dict get $options -sky] {
        if {![regexp {^(.+)=(\d+)$} $s]} { fail "-sky: \"$s\" is not TYPE=N" }
    }
    return [list $field $output]
}

# Comma-separated finite numbers, exactly count of them (or 1..count when
# optional is set).
proc cf::numbers {option text count {optional 0}} {
    set values [split $text ,]
    if {[llength $values] > $count || [llength $values] < ($optional ? 1 : $count)} {
        fail "$option: \"$text\" needs [expr {$optional ? "1 to $count" : $count}] comma-separated numbers"
    }
    foreach v $values {
        if {![string is double -strict $v] || ![expr {$v == $v && abs($v) < 1e300}]} {
            fail "$option: \"$v\" is not a number"
        }
    }
    return $values
}

# ---------------------------------------------------------------------------
# Output files.

# The file a name finally designates: symbolic links followed (a link is
# written through, not replaced), refused when it is not a plain file or
# its directory cannot be written.
proc cf::writable {name} {
    if {[catch {::conf::export::Resolve $name} path]} { fail $path }
    if {[file exists $path] && [file type $path] ne "file"} {
        fail "\"$name\" is not a plain file"
    }
    set dir [file dirname $path]
    if {![file isdirectory $dir]} { fail "cannot write \"$name\": no directory \"$dir\"" }
    if {![file writable $dir]} { fail "cannot write \"$name\": directory \"$dir\" is not writable" }
    return $path
}

# A temporary name beside the final file, remembered for the final rename
# (or the clean-up on failure).
proc cf::temporary {final} {
    variable pending
    set t [file join [file dirname $final] ".[file tail $final].[pid].tmp"]
    dict set pending $final $t
    return $t
}

# Renames every temporary file into place.
proc cf::commit {} {
    variable pending
    dict for {final temporary} $pending {
        if {[catch {file rename -force -- $temporary $final} message]} {
            fail "cannot write \"$final\": $message"
        }
        dict unset pending $final
    }
}

# ---------------------------------------------------------------------------
# Progress on standard error.

proc cf::progressMode {} {
    variable options
    set mode [dict get $options -progress]
    if {$mode eq "auto"} {
        # Only a terminal channel has a -mode option.
        set mode [expr {[catch {fconfigure stderr -mode}] ? "lines" : "bar"}]
    }
    return $mode
}
set ::cf::phase ""
set ::cf::barShown 0
proc cf::progress {text percent} {
    variable mode
    variable phase
    variable barShown
    if {$mode eq "bar"} {
        set width 30
        set done [expr {max(0, min($width, int($percent * $width / 100.0)))}]
        puts -nonewline stderr [format "\r\[%s%s\] %3d%% %-40.40s" [string repeat # $done] \
                                    [string repeat " " [expr {$width - $done}]] \
                                    [expr {max(0, min(100, int($percent)))}] $text]
        flush stderr
        set barShown 1
    } elseif {$mode eq "lines" && $text ne $phase} {
        puts stderr "  $text"
    }
    set phase $text
}
proc cf::progressEnd {} {
    variable barShown
    if {$barShown} {
        puts stderr ""
        set barShown 0
    }
}

# The allocation's progress callback.
proc AllUpdateBatch {type pivot target list theta text percent} {
    if {$type eq "P"} { cf::progress $text $percent }
    return 0
}

# ---------------------------------------------------------------------------
# The steps.

# A target table rather than a field file: named by -catalogue, or by its
# extension.
proc cf::isTable {file} {
    variable options
    return [expr {[dict get $options -catalogue] ne ""
                  || [string tolower [file extension $file]] in {.csv .fits .fit}}]
}

proc cf::setUp {field} {
    variable options
    if {![file isfile $field] || ![file readable $field]} {
        fail "cannot read the [expr {[isTable $field] ? "target table" : "field file"}] \"$field\""
    }
    if {[catch {Initialise [dict get $options -instrument] [dict get $options -plate] 800 600} m]} {
        fail "instrument \"[dict get $options -instrument]\": $m"
    }
    if {[dict get $options -plate] != [GetPlate]} {
        fail "plate [dict get $options -plate] does not exist on [Instrument]"
    }
    set w [dict get $options -wavelength]
    if {$w ne "" && [catch {SetWavelength {*}[numbers -wavelength $w 2 1]} m]} {
        fail "-wavelength: $m"
    }
    set w [dict get $options -weather]
    if {$w ne ""} {
        lassign [numbers -weather $w 3] t p h
        if {$t <= 0 || $p < 0 || $h < 0 || $h > 1} {
            fail "-weather: \"$w\" is out of range (T > 0 K, P >= 0 mbar, 0 <= H <= 1)"
        }
        SetRefPars $t $p $h
    }
    set method [dict get $options -method]
    if {$method ne "" && [catch {conf::AllocationMethod $method} m]} {
        fail "-method: $m (methods: [join [conf::AllocationMethod -list] {, }])"
    }
    foreach p [dict get $options -param] {
        set eq [string first = $p]
        set name [string range $p 0 [expr {$eq - 1}]]
        if {[catch {SetParameter $name [string range $p [expr {$eq + 1}] end]} m]} {
            fail "-param \"$name\": $m"
        }
    }
    if {[isTable $field]} {
        set import {}
        foreach o {-columns -label -centre -date -equinox -epoch} {
            if {[dict get $options $o] ne ""} { lappend import $o [dict get $options $o] }
        }
        if {[catch {conf::ImportCatalogue $field {*}$import} id]} {
            fail "target table \"$field\": [join [split $id \n] {: }]"
        }
        return $id
    }
    foreach o {-columns -label -centre -date -equinox -epoch} {
        if {[dict get $options $o] ne ""} { fail "$o is for target tables (.csv, .fits), not field files" }
    }
    if {[catch {ConvertAscii $field fracDay} id]} { fail "field file \"$field\": $id" }
    return $id
}

proc cf::setTime {id} {
    variable options
    set when [string trim [dict get $options -time]]
    if {$when eq "meridian"} {
        SetUTMeridian $id
    } elseif {[regexp {^(\d{4})-(\d\d)-(\d\d)(?:[ T](\d\d):(\d\d)(?::(\d\d(?:\.\d*)?))?)?$} $when \
                   -> y mo d h mi s]} {
        foreach v {h mi s} { if {[set $v] eq ""} { set $v 0 } }
        scan "$mo $d $h $mi" %d%d%d%d mo d h mi
        if {$h > 23 || $mi > 59 || $s >= 60} { fail "-time: \"$when\" is not a valid time" }
        set day [expr {$d + ($h * 3600 + $mi * 60 + $s) / 86400.0}]
        if {[catch {SetUT $id $y $mo $day} m]} { fail "-time: \"$when\": [string trim $m]" }
    } else {
        fail "-time: \"$when\" is neither \"meridian\" nor \"YYYY-MM-DD HH:MM\[:SS\]\""
    }
}

# Sky requests by fibre type name or number.
proc cf::setSky {} {
    variable options
    set names {}
    for {set t 0} {$t < [llength [FibreTypes]]} {incr t} {
        GetFibreStats $t name use fibres sky guide obj unalloc lower shares targets skies notInUse
        lappend names [string trim $name]
    }
    foreach s [dict get $options -sky] {
        regexp {^(.+)=(\d+)$} $s -> type count
        set t [lsearch -exact -nocase $names $type]
        if {$t < 0 && [string is integer -strict $type]} { set t $type }
        if {$t < 0 || $t >= [llength $names]} {
            fail "-sky: no fibre type \"$type\" (types: [join $names {, }])"
        }
        if {[catch {SetSkyCounts $t $count} m]} { fail "-sky \"$s\": $m" }
    }
}

# Targets read and those beyond the usable field.
proc cf::targetsRead {id} {
    set onField 0
    set beyond 0
    set fieldRadius [Mimic FieldRadius]
    set centre [Mimic CircleOffset]
    foreach list {unallocObject unallocGuide} {
        set x [cask::CaskFindByPath $id $list.x]
        set y [cask::CaskFindByPath $id $list.y]
        set xs [cask::CaskGet $x]
        set ys [cask::CaskGet $y]
        cask::CaskFreeId $x
        cask::CaskFreeId $y
        foreach px $xs py $ys {
            set dx [expr {[PlateXtoDispX $px 1.0] - $centre}]
            set dy [expr {[PlateYtoDispY $py 1.0] - $centre}]
            if {hypot($dx, $dy) <= $fieldRadius} { incr onField } else { incr beyond }
        }
    }
    return [list $onField $beyond]
}

# Allocated targets by fibre type and kind: a dict type -> {program guide
# sky idle}.
proc cf::countByType {id} {
    set U [UnallocatedType]
    set byType [dict create]
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        set f [GetFibre $id $p]
        set type [lindex $f 3]
        set descr [lindex $f 7]
        if {![dict exists $byType $descr]} { dict set byType $descr {0 0 0 0} }
        set k [expr {$type eq $U ? 3 : [TypeIsGuide $type] ? 1 : [TypeIsSky $type] ? 2 : 0}]
        dict set byType $descr [lreplace [dict get $byType $descr] $k $k \
                                    [expr {[lindex [dict get $byType $descr] $k] + 1}]]
    }
    return $byType
}

# ---------------------------------------------------------------------------
# The plate plot: PostScript drawn from plate coordinates (microns, x to
# the right and y up on the page), made into PDF or PNG by Ghostscript.

proc cf::plotPostScript {id file} {
    # Display units per micron, from the mimic's own conversion; the mimic
    # circle is the field with the park positions.
    set perMicron [expr {abs([PlateXtoDispX 100000 1.0] - [PlateXtoDispX 0 1.0]) / 100000.0}]
    set fieldMicrons [expr {[Mimic CircleRadius] / $perMicron}]
    set usableMicrons [expr {[Mimic FieldRadius] / $perMicron}]
    set size 540.0
    set s [expr {$size / (2.2 * $fieldMicrons)}]
    set c [expr {$size / 2 + 36}]
    set out [open $file w]
    puts $out "%!PS-Adobe-3.0 EPSF-3.0"
    puts $out "%%BoundingBox: 0 0 [expr {int($size + 72)}] [expr {int($size + 72)}]"
    puts $out "%%Title: [Instrument] plate [GetPlate]"
    puts $out "%%EndComments"
    puts $out "/m { moveto } def /l { lineto } def /s { stroke } def"
    puts $out "/dot { newpath 0 360 arc fill } def /ring { newpath 0 360 arc stroke } def"
    puts $out "0.4 setlinewidth 0 setgray"
    puts $out [format "newpath %.2f %.2f %.2f 0 360 arc stroke" $c $c [expr {$fieldMicrons * $s}]]
    puts $out [format "newpath %.2f %.2f %.2f 0 360 arc stroke" $c $c \
                   [expr {$usableMicrons * $s}]]
    # Targets: program black, guide green, sky blue.
    foreach list {unallocObject unallocGuide} {
        set xs [items $id $list.x]
        set ys [items $id $list.y]
        set ts [items $id $list.type]
        foreach x $xs y $ys t $ts {
            set colour [expr {[TypeIsGuide $t] ? "0 0.6 0" : [TypeIsSky $t] ? "0 0 0.9" : "0 0 0"}]
            puts $out [format "%s setrgbcolor %.2f %.2f 1.2 ring" $colour \
                           [expr {$c + $x * $s}] [expr {$c + $y * $s}]]
        }
    }
    # Fibres from pivot to button, coloured by the kind of target they
    # hold: program red, guide green, sky blue; parked fibres grey.
    set U [UnallocatedType]
    puts $out "0.3 setlinewidth"
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        lassign [GetFibre $id $p] x y theta type spec prio name descr use xPiv yPiv
        set colour [expr {$type eq $U ? "0.7 0.7 0.7" : [TypeIsGuide $type] ? "0 0.6 0"
                          : [TypeIsSky $type] ? "0 0 0.9" : "0.85 0 0"}]
        puts $out [format "%s setrgbcolor %.2f %.2f m %.2f %.2f l s %.2f %.2f 0.8 dot" $colour \
                       [expr {$c + $xPiv * $s}] [expr {$c + $yPiv * $s}] \
                       [expr {$c + $x * $s}] [expr {$c + $y * $s}] \
                       [expr {$c + $x * $s}] [expr {$c + $y * $s}]]
    }
    set fd [cask::CaskFind $id fieldData]
    set label [string trim [cask::ArgGet $fd label]]
    set mjd [cask::ArgGet $fd configMjd]
    cask::CaskFreeId $fd
    set title "[Instrument] plate [GetPlate]: $label, [Mjd2date $mjd] [Mjd2time $mjd] UT"
    set title [string map {( \\( ) \\) \\ \\\\} $title]
    puts $out "0 setgray /Helvetica findfont 10 scalefont setfont 36 [expr {int($size + 50)}] m ($title) show"
    puts $out "showpage"
    puts $out "%%EOF"
    close $out
}

proc items {id path} {
    set i [cask::CaskFindByPath $id $path]
    set v [cask::CaskGet $i]
    cask::CaskFreeId $i
    return $v
}

# Writes a plot drawn by the command prefix 'draw' (given the PostScript
# file to write) to final: PostScript as it is, PDF or PNG through
# Ghostscript.
proc cf::plot {draw final} {
    set tmp [temporary $final]
    set ext [string tolower [file extension $final]]
    if {$ext eq ".ps"} {
        {*}$draw $tmp
        return
    }
    set ps [temporary $final.ps]
    {*}$draw $ps
    set device [expr {$ext eq ".pdf" ? "pdfwrite" : "png16m"}]
    # An argument list, never a shell line; -dSAFER keeps the converter
    # away from the file system beyond its two files.
    if {[catch {exec gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -r100 -sDEVICE=$device \
                    -sOutputFile=$tmp $ps 2>@1} m]} {
        fail "cannot make the plot \"$final\": $m"
    }
    file delete -- $ps
    dict unset ::cf::pending $final.ps
}

# ---------------------------------------------------------------------------
# The validity window (conf::ValidityWindow's dict): its summary line and
# series come from the interface's validity.tcl, which needs no Tk for them.

source [file join $::conf::uiDir validity.tcl]
source [file join $::conf::uiDir export.tcl]
source [file join $::conf::uiDir overlays.tcl]

# The offsets of the worst fibres against time (minutes from the
# configured time), with the tolerance and the window's edges.
proc cf::validityPostScript {v file} {
    set steps [dict get $v steps]
    set tol [dict get $v tolerance]
    set layout [::conf::validity::Series $v]
    set top [dict get $layout top]
    set t0 [lindex $steps 0]
    set t1 [lindex $steps end]
    if {$t1 == $t0} { set t1 [expr {$t0 + 1}] }
    set w 500.0
    set h 300.0
    set left 60.0
    set bottom 50.0
    set px [list apply {{t0 t1 w left t} { expr {$left + double($t - $t0) / ($t1 - $t0) * $w} }} $t0 $t1 $w $left]
    set py [list apply {{top h bottom o} { expr {$bottom + double($o) / $top * $h} }} $top $h $bottom]
    set out [open $file w]
    puts $out "%!PS-Adobe-3.0 EPSF-3.0"
    puts $out "%%BoundingBox: 0 0 [expr {int($w + $left + 30)}] [expr {int($h + $bottom + 50)}]"
    puts $out "%%Title: validity window"
    puts $out "%%EndComments"
    puts $out "/m { moveto } def /l { lineto } def /s { stroke } def"
    puts $out "/Helvetica findfont 9 scalefont setfont 0.5 setlinewidth 0 setgray"
    puts $out [format "newpath %.2f %.2f m %.2f %.2f l %.2f %.2f l %.2f %.2f l closepath s" \
                   $left $bottom [expr {$left + $w}] $bottom [expr {$left + $w}] [expr {$bottom + $h}] \
                   $left [expr {$bottom + $h}]]
    foreach t [list $t0 0 $t1] {
        set x [{*}$px $t]
        puts $out [format "%.2f %.2f m %.2f %.2f l s %.2f %.2f m ([::conf::validity::Minutes [expr {round($t)}]]) show" \
                       $x $bottom $x [expr {$bottom - 4}] [expr {$x - 10}] [expr {$bottom - 14}]]
    }
    puts $out [format "%.2f %.2f m (minutes from the configured time) show" [expr {$left + $w / 2 - 70}] [expr {$bottom - 30}]]
    puts $out [format "%.2f %.2f m (%.1f) show %.2f %.2f m (0) show" 8 [expr {$bottom + $h - 3}] $top 40 [expr {$bottom - 3}]]
    puts $out [format "gsave %.2f %.2f translate 90 rotate 0 0 m (offset, microns) show grestore" 20 [expr {$bottom + $h / 2 - 30}]]
    # The tolerance, dashed red; the window's edges, dotted grey.
    puts $out [format "gsave 0.8 0 0 setrgbcolor \[4 3\] 0 setdash %.2f %.2f m %.2f %.2f l s grestore" \
                   $left [{*}$py $tol] [expr {$left + $w}] [{*}$py $tol]]
    foreach edge {before after} {
        set m [dict get $v $edge]
        if {$m eq ""} continue
        set x [{*}$px $m]
        puts $out [format "gsave 0.5 setgray \[1 2\] 0 setdash %.2f %.2f m %.2f %.2f l s grestore" \
                       $x $bottom $x [expr {$bottom + $h}]]
    }
    # One colour per fibre; a line broken where the target could not be
    # converted.
    set colours {{0.85 0 0} {0 0 0.85} {0 0.6 0} {0.7 0.4 0} {0.5 0 0.6}}
    set n 0
    foreach {pivot runs} [dict get $layout series] {
        set colour [lindex $colours [expr {$n % [llength $colours]}]]
        puts $out "$colour setrgbcolor"
        foreach run $runs {
            set pen m
            foreach {t o} $run {
                puts $out [format "%.2f %.2f %s" [{*}$px $t] [{*}$py $o] $pen]
                set pen l
            }
            puts $out s
        }
        puts $out [format "%.2f %.2f m (fibre %d) show" [expr {$left + 8 + 70 * $n}] [expr {$bottom + $h + 8}] $pivot]
        incr n
    }
    puts $out "0 setgray [format {%.2f %.2f} $left [expr {$bottom + $h + 24}]] m\
 (Validity window, tolerance [format %g $tol] microns) show"
    puts $out "showpage"
    puts $out "%%EOF"
    close $out
}

# ---------------------------------------------------------------------------

proc cf::csv {fields} {
    set row {}
    foreach f $fields {
        if {[regexp {[",\n]} $f]} { set f "\"[string map {\" \"\"} $f]\"" }
        lappend row $f
    }
    return [join $row ,]
}

proc cf::main {argv} {
    variable options
    variable listingFiles
    variable mode
    lassign [parseArguments $argv] field output
    set mode [progressMode]

    # Every output named and checked before any work.
    set outFile [writable $output]
    set root [file rootname $outFile]
    set kinds [dict get $options -listing]
    if {$kinds eq ""} { set kinds all }
    set listings {}
    foreach kind [lsort -unique $kinds] {
        if {$kind ne "none"} { dict set listings $kind [writable $root[dict get $listingFiles $kind]] }
    }
    set plotFile [dict get $options -plot]
    if {$plotFile ne ""} { set plotFile [writable $plotFile] }
    set csvFile [dict get $options -csv]
    if {$csvFile ne ""} { set csvFile [writable $csvFile] }
    set validityFile [dict get $options -validity-plot]
    if {$validityFile ne ""} { set validityFile [writable $validityFile] }
    set pafFile [dict get $options -paf]
    if {$pafFile ne ""} { set pafFile [writable $pafFile] }

    puts [ConfigVerDate]
    set id [setUp $field]
    if {$pafFile ne "" && [Instrument] ne "Egret"} {
        fail "-paf: parameter files are written for Egret only, not for [Instrument]"
    }
    setTime $id
    if {[catch {ConvertXy $id} m]} { fail "converting the targets to the plate: $m" }
    MakeAllocated $id [PivotsId]
    AddIndex $id
    AddInstrumentData $id
    UpdateFibreStats $id
    setSky
    puts "Instrument [Instrument] on telescope [Telescope], plate [GetPlate], [NumPivots] fibres"

    lassign [targetsRead $id] onField beyond
    set fd [cask::CaskFind $id fieldData]
    set mjd [cask::ArgGet $fd configMjd]
    set label [string trim [cask::ArgGet $fd label]]
    set read [list [cask::ArgGet $fd unallocObj] [cask::ArgGet $fd unallocGui] [cask::ArgGet $fd unallocSky]]
    cask::CaskFreeId $fd
    set when "[Mjd2date $mjd] [Mjd2time $mjd] UT"
    puts "Field \"$label\" at $when"
    puts "Targets read: [expr {$onField + $beyond}] ([lindex $read 0] program,\
 [lindex $read 1] guide, [lindex $read 2] sky)"
    puts "On the field plate: $onField; out of reach beyond the field edge: $beyond"

    set ::conf::config $id
    set ::conf::pivots [PivotsId]
    if {[conf::AllocationMethod] eq [lindex [conf::AllocationMethod -list] 0]} {
        puts "Allocating: [GetParameter {Target selection}], uncrossing\
 \"[GetParameter {Fibre Uncrossing}]\", swapping \"[GetParameter {Fibre Swapping}]\""
    } else {
        puts "Allocating: [conf::AllocationMethod]"
    }
    set started [clock milliseconds]
    if {[catch {DoAllocationBatch $id} outcome] || $outcome ne "OK"} {
        fail "the allocation failed: $outcome"
    }
    set seconds [expr {([clock milliseconds] - $started) / 1000.0}]
    progressEnd
    # Both asked before the check, which sets the engine's targets afresh.
    lassign [conf::AllocationQuality] placed best
    set byPriority [conf::AllocationQuality -priorities]
    if {[catch {DoCheck1 $id} check]} { fail "the check failed to run: $check" }

    set byType [countByType $id]
    set totals {0 0 0 0}
    dict for {descr n} $byType {
        set totals [lmap a $totals b $n {expr {$a + $b}}]
    }
    lassign $totals program guide sky idle
    puts [format "Allocated in %.1f s: %d program, %d guide and %d sky targets; check: %s" \
              $seconds $program $guide $sky $check]
    puts [format "  %-14s %8s %6s %6s %6s" "Fibre type" program guide sky idle]
    dict for {descr n} $byType {
        puts [format "  %-14s %8d %6d %6d %6d" [string map {_ " "} $descr] {*}$n]
    }
    set quality ""
    if {$best > 0} {
        set quality [format %.3f [expr {double($placed) / $best}]]
        puts [format "Quality: %d of the %d program targets a collision-free assignment could place (%.1f%%)" \
                  $placed $best [expr {100.0 * $placed / $best}]]
        # The same for the most important targets: each row counts the
        # targets of that priority or higher.
        puts [format "  %8s %7s %7s %7s" priority placed best ratio]
        foreach row $byPriority {
            lassign $row prio n most
            puts [format "  %7d+ %7d %7d %6.1f%%" $prio $n $most \
                      [expr {$most > 0 ? 100.0 * $n / $most : 100.0}]]
        }
    }
    if {$check ne "OK"} { fail "the allocated configuration is not valid: $check" }
    if {[catch {conf::ValidityWindow $id -tolerance [dict get $options -tolerance]} validity]} {
        fail "the validity window: $validity"
    }
    puts [::conf::validity::Summary $validity]

    # Every file under its temporary name, then all renamed into place.
    if {[catch {cask::CaskWrite $id [temporary $outFile]} m]} { fail "cannot write \"$output\": $m" }
    dict for {kind file} $listings {
        set tmp [temporary $file]
        switch -- $kind {
            skycat { set status [catch {SkycatListing $id $tmp} m] }
            dss - dsssky { set status [catch {MakeDSSListing $id $tmp $kind} m] }
            ds9 { set status [catch {::conf::overlay::WriteFile [::conf::overlay::Regions $id] $tmp} m] }
            table { set status [catch {::conf::overlay::WriteFile [::conf::overlay::Table $id] $tmp} m] }
            fits { set status [catch {::conf::overlay::WriteFits $id $tmp} m] }
            default { set status [catch {MakeListing $id $tmp $kind} m] }
        }
        if {$status} { fail "cannot write \"$file\": $m" }
    }
    if {$plotFile ne ""} { plot [list cf::plotPostScript $id] $plotFile }
    if {$validityFile ne ""} { plot [list cf::validityPostScript $validity] $validityFile }
    if {$pafFile ne ""} {
        # The name proposal fixes the creation time written into the file;
        # the fibre combination is the instrument's first.  "Error" comes
        # back when the file cannot be written (the reason reported).
        set mode [FibreComboMode 0]
        PAFFileName $id $mode
        if {[catch {WritePAF $id [temporary $pafFile] 0 "" "" $mode [ExpertAllowed]} m] || $m eq "Error"} {
            fail "cannot write the parameter file \"$pafFile\": [string trim $m]"
        }
    }
    if {$csvFile ne ""} {
        set out [open [temporary $csvFile] w]
        puts $out [csv {field output instrument plate ut program guide sky idle check placed best quality seconds}]
        puts $out [csv [list [file normalize $field] $outFile [Instrument] [GetPlate] $when $program $guide $sky $idle \
                            $check $placed $best $quality $seconds]]
        close $out
    }
    commit
    puts "Configuration saved to $outFile"
    dict for {kind file} $listings { puts "Listing ($kind) written to $file" }
    if {$plotFile ne ""} { puts "Plot written to $plotFile" }
    if {$validityFile ne ""} { puts "Validity plot written to $validityFile" }
    if {$pafFile ne ""} { puts "Parameter file written to $pafFile" }
    cask::CaskDelete $id
    cask::CaskFreeId $id
}

# The arguments after "-a script".
set cf::args [lrange $argv [expr {[lsearch -exact $argv -a] + 2}] end]
if {[catch {cf::main $cf::args} message options]} {
    cf::fail "$message"
}
