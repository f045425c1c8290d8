# Makes the Windows installer: installs the build tree into STAGE (the tree the ZIP holds), writes
# a WiX source with one component a file, builds it with wixl and adds what wixl cannot write:
# the system PATH entry for bin\ (the Environment table and the actions that write and remove it).
#
#   cmake -DBUILD_DIR=... [-DCONFIG=...] -DSTAGE=... -DWXS=... -DMSI=... -DWIXL=... -DMSIBUILD=...
#         -DVERSION=... -DUPGRADE_CODE=... -P make_msi.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var IN ITEMS BUILD_DIR STAGE WXS MSI WIXL MSIBUILD VERSION UPGRADE_CODE)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
        message(FATAL_ERROR "make_msi.cmake: ${var} is not set")
    endif()
endforeach()

set(config_args "")
if(CONFIG)
    set(config_args --config "${CONFIG}")
endif()
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" ${config_args} --prefix "${STAGE}"
    OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "installing ${BUILD_DIR} into ${STAGE} failed")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${STAGE}" "${STAGE}/*")
list(SORT files)
if(NOT "bin/rtuaddr.exe" IN_LIST files)
    message(FATAL_ERROR "the install tree has no bin/rtuaddr.exe")
endif()

# An identifier of the installer's tables from a path: letters, digits and underscores.
function(msi_id prefix path out_var)
    string(MAKE_C_IDENTIFIER "${prefix}_${path}" id)
    string(LENGTH "${id}" length)
    if(length GREATER 72)
        message(FATAL_ERROR "the installer's identifier ${id} is longer than 72 characters")
    endif()
    set(${out_var} "${id}" PARENT_SCOPE)
endfunction()

# The SDK: what a host developer links against; everything else belongs to the tool.
set(sdk_components "")
set(tool_components "")
set(path_component "")
# The components and folders below dir (a path relative to STAGE, "" for the top), indented.
function(emit_folder dir indent out_var)
    set(xml "")
    set(subfolders "")
    foreach(file IN LISTS files)
        get_filename_component(parent "${file}" DIRECTORY)
        if(parent STREQUAL dir)
            msi_id(c "${file}" component)
            msi_id(f "${file}" file_id)
            string(APPEND xml "${indent}<Component Id=\"${component}\" Guid=\"*\">\n"
                "${indent}  <File Id=\"${file_id}\" Source=\"${file}\" KeyPath=\"yes\"/>\n"
                "${indent}</Component>\n")
            if(file MATCHES "^(include/|lib/|bin/rtuaddr\\.dll$)")
                list(APPEND sdk_components "${component}")
            else()
                list(APPEND tool_components "${component}")
            endif()
            if(file STREQUAL "bin/rtuaddr.exe")
                set(path_component "${component}" PARENT_SCOPE)
            endif()
        elseif(dir STREQUAL "" AND NOT parent STREQUAL "")
            string(REGEX REPLACE "/.*" "" top "${parent}")
            list(APPEND subfolders "${top}")
        elseif(parent MATCHES "^${dir}/([^/]+)")
            list(APPEND subfolders "${dir}/${CMAKE_MATCH_1}")
        endif()
    endforeach()
    list(REMOVE_DUPLICATES subfolders)
    foreach(folder IN LISTS subfolders)
        get_filename_component(name "${folder}" NAME)
        msi_id(d "${folder}" folder_id)
        if(folder STREQUAL "bin")
            set(folder_id BINDIR) # named in the PATH entry
        endif()
        emit_folder("${folder}" "${indent}  " inner)
        string(APPEND xml "${indent}<Directory Id=\"${folder_id}\" Name=\"${name}\">\n${inner}${indent}</Directory>\n")
    endforeach()
    set(${out_var} "${xml}" PARENT_SCOPE)
    set(sdk_components "${sdk_components}" PARENT_SCOPE)
    set(tool_components "${tool_components}" PARENT_SCOPE)
    if(path_component)
        set(path_component "${path_component}" PARENT_SCOPE)
    endif()
endfunction()
emit_folder("" "          " folders)

set(tool_refs "")
foreach(component IN LISTS tool_components)
    string(APPEND tool_refs "      <ComponentRef Id=\"${component}\"/>\n")
endforeach()
set(sdk_refs "")
foreach(component IN LISTS sdk_components)
    string(APPEND sdk_refs "      <ComponentRef Id=\"${component}\"/>\n")
endforeach()

file(WRITE "${WXS}" "<?xml version=\"1.0\" encoding=\"utf-8\"?>
<!-- Made by cmake/make_msi.cmake from the install tree ${STAGE}: not to be edited. -->
<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">
  <Product Id=\"*\" Name=\"rtuaddr ${VERSION}\" Language=\"1033\" Version=\"${VERSION}\"
           Manufacturer=\"the rtuaddr developers\" UpgradeCode=\"${UPGRADE_CODE}\">
    <Package InstallerVersion=\"200\" Compressed=\"yes\" InstallScope=\"perMachine\"
             Description=\"rtuaddr ${VERSION}: the command-line tool for Modbus RTU tag lists and the address DLL\"/>
    <MajorUpgrade DowngradeErrorMessage=\"A newer rtuaddr is already installed.\"/>
    <Media Id=\"1\" Cabinet=\"rtuaddr.cab\" EmbedCab=\"yes\"/>
    <Property Id=\"ARPCOMMENTS\" Value=\"rtuaddr.exe on PATH, and the DLL with its header and import libraries\"/>
    <Directory Id=\"TARGETDIR\" Name=\"SourceDir\">
      <Directory Id=\"ProgramFilesFolder\">
        <Directory Id=\"INSTALLDIR\" Name=\"rtuaddr\">
${folders}        </Directory>
      </Directory>
    </Directory>
    <Feature Id=\"Tool\" Title=\"rtuaddr.exe\" Description=\"The command-line tool, on PATH, with its documents and examples\"
             Level=\"1\" Absent=\"disallow\">
${tool_refs}    </Feature>
    <Feature Id=\"SDK\" Title=\"SDK\" Description=\"rtuaddr.dll, rtuaddr.h and the import libraries (rtuaddr.lib, librtuaddr.dll.a, rtuaddr.def)\"
             Level=\"1\">
${sdk_refs}    </Feature>
  </Product>
</Wix>
")

file(REMOVE "${MSI}")
# wixl takes the files' paths relative to the folder it runs in.
execute_process(COMMAND "${WIXL}" -a x86 -o "${MSI}" "${WXS}" WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT EXISTS "${MSI}")
    message(FATAL_ERROR "wixl could not build ${MSI} from ${WXS}")
endif()

# bin\ appended to the system PATH while the tool is installed, as WiX's
# <Environment Name="PATH" Value="[BINDIR]" Part="last" Action="set" System="yes" Permanent="no"/>
# writes it: "=-*" set at install, removed at uninstall, the machine's variable; "[~];" appends.
execute_process(COMMAND "${MSIBUILD}" "${MSI}"
    -q "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL PRIMARY KEY `Environment`)"
    -q "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) VALUES ('PathBin', '=-*PATH', '[~];[BINDIR]', '${path_component}')"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)"
    -q "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)"
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE "${MSI}")
    message(FATAL_ERROR "msibuild could not add the PATH entry to ${MSI}")
endif()
list(LENGTH files count)
message(STATUS "${MSI}: ${count} files")
