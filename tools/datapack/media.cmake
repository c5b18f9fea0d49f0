# Builds the game's data from the sources in this repository:
#   <build>/gamedata/data.dat          the package: textures, fonts, models,
#                                       sounds and the levels under lev/
#   <build>/gamedata/media/music/*.ogg the music, read from disk beside it
# Everything is made from scratch by our own tools in a staging folder and then
# packed. `cmake --build <build> --target datapack` makes both.
set(VW_GAMEDATA ${CMAKE_BINARY_DIR}/gamedata)
set(stage ${CMAKE_BINARY_DIR}/media-stage)   # what goes into the package
set(gen ${CMAKE_BINARY_DIR}/media-gen)       # intermediate files and stamps
set(fontdir /usr/share/fonts/truetype/dejavu)
file(MAKE_DIRECTORY ${gen} ${stage} ${VW_GAMEDATA}/media/music)

set(media_outputs)

# Textures and sounds: each kind is made afresh into its own folder.
foreach(kind textures sounds)
  if(kind STREQUAL textures)
    set(sub media/textures)
  else()
    set(sub media/sounds)
  endif()
  add_custom_command(OUTPUT ${gen}/${kind}.stamp
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${stage}/${sub}
    COMMAND mediagen ${kind} ${stage}
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/${kind}.stamp
    DEPENDS mediagen
    COMMENT "Generating ${kind}")
  list(APPEND media_outputs ${gen}/${kind}.stamp)
endforeach()

# Fonts: DejaVu rendered by fontgen. allcaps draws lower case with the capitals,
# allcapssmall with smaller capitals.
if(TARGET fontgen)
  set(fonts ${stage}/media/fonts)
  add_custom_command(OUTPUT ${gen}/fonts.stamp
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${fonts}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${fonts} ${gen}/fonts
    # Drawn at 0.45 and smaller: heavier strokes, so small coloured titles show their full colour.
    COMMAND fontgen ${fontdir}/DejaVuSans.ttf 28 ${fonts}/basic.fnt 32-126 --bold 2.5
    COMMAND fontgen ${fontdir}/DejaVuSans-Bold.ttf 40 ${fonts}/aircut.fnt
    # Room around each capital (about 72 px of advance), so labels stretched over a box keep off its rim.
    COMMAND fontgen ${fontdir}/DejaVuSans-Bold.ttf 80 ${fonts}/allcaps.fnt 32-96,123-126 --side 7 --raise 5
    COMMAND mediagen fontcaps ${fonts}/allcaps.fnt
    COMMAND fontgen ${fontdir}/DejaVuSans-Bold.ttf 30 ${fonts}/allcapssmall.fnt 32-96,123-126
    COMMAND fontgen ${fontdir}/DejaVuSans-Bold.ttf 23 ${gen}/fonts/smallcaps.fnt 65-90
    COMMAND mediagen fontsmallcaps ${fonts}/allcapssmall.fnt ${gen}/fonts/smallcaps.fnt
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/fonts.stamp
    DEPENDS fontgen mediagen
    COMMENT "Rendering fonts")
  list(APPEND media_outputs ${gen}/fonts.stamp)
else()
  message(STATUS "fontgen is not here yet: the package will have no fonts")
endif()

# Models: ".an8" scenes from mediagen (also usable as they are in development
# mode, from media/models/ under the user data folder), converted by an8toqmdl.
set(VW_MODEL_SCENES ${gen}/models)
set(model_names killer halfship shield exit exitblinkers coin ultralong megahealth megahealthplasma arrow
    nograv Propeller muffin start zoomout comet platform1 platform2 platform4 platform3 umbrella Cow ufo
    CowZesty CowPsycho)
foreach(i RANGE 1 16)
  list(APPEND model_names "Broken Ship/part${i}")
endforeach()
if(TARGET an8toqmdl)
  # All in one run of the converter: under the sanitizers a process's start
  # and exit cost more than a model (a run of its own for each of the 41
  # took 7 s of processor time, one run for all 0.6 s).
  set(convert COMMAND an8toqmdl)
  foreach(m ${model_names})
    list(APPEND convert "${VW_MODEL_SCENES}/${m}.an8" "${stage}/media/models/${m}.qmdl")
  endforeach()
  add_custom_command(OUTPUT ${gen}/models.stamp
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${VW_MODEL_SCENES}
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${stage}/media/models
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VW_MODEL_SCENES} "${stage}/media/models/Broken Ship"
    COMMAND mediagen models ${VW_MODEL_SCENES}
    ${convert}
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/models.stamp
    DEPENDS mediagen an8toqmdl
    COMMENT "Generating and converting models")
  list(APPEND media_outputs ${gen}/models.stamp)
else()
  message(STATUS "an8toqmdl is not here yet: the package will have no models")
endif()

# Levels: every text level under levels/<tier>/ compiled by levelc, with the
# order files.
if(TARGET levelc)
  set(levsrc ${VW_ROOT}/levels)
  file(GLOB_RECURSE level_texts CONFIGURE_DEPENDS ${levsrc}/*.txt)
  # Every level in one run of levelc, as the models above (a run of its own
  # for each of the 50 took 8 s of processor time, one run for all 0.6 s).
  set(copy_orders)
  set(compile COMMAND levelc)
  set(level_deps)
  foreach(t ${level_texts})
    file(RELATIVE_PATH rel ${levsrc} ${t})
    get_filename_component(name ${rel} NAME)
    get_filename_component(dir ${rel} DIRECTORY)
    list(APPEND level_deps ${t})
    if(name STREQUAL "order.txt")
      list(APPEND copy_orders COMMAND ${CMAKE_COMMAND} -E copy ${t} "${stage}/lev/${rel}")
    else()
      string(REGEX REPLACE "\\.txt$" ".quib" out "${rel}")
      list(APPEND compile ${t} "${stage}/lev/${out}")
    endif()
  endforeach()
  set(tier_dirs)
  foreach(tier Tutorials Noob Medium Gosu Zesty Psycho)
    list(APPEND tier_dirs ${stage}/lev/${tier})
  endforeach()
  add_custom_command(OUTPUT ${gen}/levels.stamp
    COMMAND ${CMAKE_COMMAND} -E remove_directory ${stage}/lev
    COMMAND ${CMAKE_COMMAND} -E make_directory ${tier_dirs}
    ${copy_orders}
    ${compile}
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/levels.stamp
    DEPENDS levelc ${level_deps}
    COMMENT "Compiling levels"
    VERBATIM)  # level names may hold quotes and spaces ("Gravity's Pull")
  list(APPEND media_outputs ${gen}/levels.stamp)
else()
  message(STATUS "levelc is not here yet: the package will have no levels")
endif()

# Music: WAV from mediagen, encoded to Ogg Vorbis with a fixed stream serial so
# the files come out the same every time.
find_program(OGGENC oggenc)
set(music_outputs)
if(OGGENC)
  set(tracks MainMenuMusic Tutorials Noob Medium Gosu Zesty PsychoMusic)
  add_custom_command(OUTPUT ${gen}/music.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}/music
    COMMAND mediagen music ${gen}/music
    COMMAND ${CMAKE_COMMAND} -E touch ${gen}/music.stamp
    DEPENDS mediagen
    COMMENT "Synthesising music")
  set(serial 1)
  foreach(t ${tracks})
    set(ogg ${VW_GAMEDATA}/media/music/${t}.ogg)
    add_custom_command(OUTPUT ${ogg}
      COMMAND ${OGGENC} -Q -q 3 --serial ${serial} -o ${ogg} ${gen}/music/${t}.wav
      DEPENDS ${gen}/music.stamp
      COMMENT "Encoding ${t}.ogg")
    list(APPEND music_outputs ${ogg})
    math(EXPR serial "${serial} + 1")
  endforeach()
else()
  message(WARNING "oggenc (vorbis-tools) not found: the build makes no music")
endif()

add_custom_command(OUTPUT ${VW_GAMEDATA}/data.dat
  COMMAND datapack_tool ${VW_GAMEDATA}/data.dat ${stage}
  DEPENDS datapack_tool ${media_outputs}
  COMMENT "Packing data.dat")
add_custom_target(datapack DEPENDS ${VW_GAMEDATA}/data.dat ${music_outputs})
