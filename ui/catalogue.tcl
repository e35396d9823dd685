# catalogue.tcl -- File > Import catalogue: a CSV or FITS target table
# opened as a field (conf::ImportCatalogue), with the field's details asked
# for first; an empty entry leaves a detail to the table's FITS keywords.

namespace eval ::conf::catalogue {
    # The details of the last import, offered again for the next one.
    variable details [dict create label "" centre "" date "" equinox "" columns ""]
}

proc ::conf::catalogue::Dialog {} {
    set file [tk_getOpenFile -parent . -title "Import catalogue" \
                  -initialdir [::conf::InitialDir] \
                  -filetypes {{"Target tables" {.csv .fits .fit}} {"All files" *}}]
    if {$file eq "" || ![Details $file]} { return 0 }
    return [::conf::OpenFile $file ::conf::catalogue::Read]
}

# Asks for the field's details; returns 0 when cancelled.
proc ::conf::catalogue::Details {file} {
    variable details
    variable entry
    set w .catalogue
    set b [::conf::DialogCreate $w "Import catalogue"]
    ttk::label $b.intro -wraplength 420 -justify left -text "[file tail $file]: the\
        field's details. An empty entry is taken from the table's FITS keywords\
        (OBJECT, DATE-OBS, EQUINOX, RA_CENT and DEC_CENT); the equinox is J2000\
        and the label the file's name when none is given."
    grid $b.intro - -sticky w -pady {0 8}
    foreach {key label} {label Label centre "Centre (RA Dec)" date "UT date (YYYY-MM-DD)"
                         equinox Equinox columns "Columns (role=name,…)"} {
        set entry($key) [dict get $details $key]
        ttk::label $b.l$key -text $label
        ttk::entry $b.e$key -textvariable ::conf::catalogue::entry($key) -width 36
        grid $b.l$key $b.e$key -sticky w -pady 2 -padx {0 8}
    }
    ::conf::DialogButtons $w {import Import cancel Cancel} import
    if {[::conf::DialogWait $w $b.elabel] ne "import"} { return 0 }
    foreach key [dict keys $details] { dict set details $key [string trim $entry($key)] }
    return 1
}

# The reader ::conf::OpenFile calls: the table with the details given.
proc ::conf::catalogue::Read {file} {
    variable details
    set options {}
    dict for {key value} $details {
        if {$value ne ""} { lappend options -$key $value }
    }
    return [conf::ImportCatalogue $file {*}$options]
}
